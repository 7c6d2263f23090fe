#include "Banco.h"
#include "Escenario.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "ServidorFalso.h"
#include "SocialUI/inspector/DatosTarjeta.h"
#include "SocialUI/inspector/Inspector.h"
#include "SocialUI/piezas/CampoFecha.h"
#include "SocialUI/planificacion/CeldaDia.h"
#include "SocialUI/planificacion/TarjetaPub.h"
#include "SocialUI/store/Demo.h"
#include "SocialUI/ventana/Principal.h"
#include "SocialUI/ventana/VistaRaiz.h"
#include "app/VarovirIrarozApp.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

// Long names and titles in every screen and sheet, at the smallest window and a large one, light and dark:
// every single-line text that shows is whole or ends in "…" at its own width, inside what shows of it; words
// with no space to break at wrap or end in "…", and no text widens its column past the window.
namespace {

const QString kProyecto =
    QStringLiteral("Cooperativa Agroecológica del Valle de Tenancingo y sus Alrededores");
// What people type with no space to break at: a hashtag and a shared folder's link.
const QString kPalabra = QStringLiteral("#CampañaNavideñaDoñaEugeniaGuadalajaraInstagramFacebookTikTok2026");
const QString kEnlace = QStringLiteral(
    "https://drive.google.com/drive/folders/1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-pan-de-muerto-abuela");
// The day that has more cards than its cell shows.
const QDate kDiaLleno(2026, 3, 18);

// The demo's data with every name, address and title as long as people make them.
DatosSocial largos(DatosSocial d) {
    const QStringList nombres = {
        QStringLiteral("María Concepción Fernández de la Vega Ortega"),
        QStringLiteral("José Guadalupe Hernández Villaseñor y Castañeda"),
        QStringLiteral("Ana Lucía Bermúdez de Castro Santibáñez Olvera y Concepción Ortega")};
    for (int i = 0; i < d.gente.size(); ++i) {
        d.gente[i].nombre = nombres.value(i % nombres.size());
        d.gente[i].correo =
            d.gente[i].id + QStringLiteral(".comunicacion.institucional@cooperativa-tenancingo.org.mx");
    }
    // A member whose name has no space to break at, who wrote the comment with the long link.
    Gente junto = d.gente.last();
    junto.id = QStringLiteral("junto");
    junto.nombre = QStringLiteral("AnaLucíaBermúdezDeCastroSantibáñezOlveraYConcepciónOrtega");
    junto.correo = QStringLiteral("analucia.bermudezdecastro.santibanez@cooperativa-tenancingo.org.mx");
    junto.esAdmin = false;
    d.gente.append(junto);
    d.miembros.append(
        MiembroProyecto{.proyectoID = d.proyectos[0].id, .perfilID = junto.id, .esAdmin = false});
    d.proyectos[0].nombre = kProyecto;
    d.invitaciones.append(
        Invitacion{.id = QStringLiteral("i-larga"),
                   .correo = QStringLiteral("coordinacion.de.redes.sociales@cooperativa-tenancingo.org.mx"),
                   .proyectoID = d.proyectos[0].id,
                   .esAdmin = true});
    int n = 0;
    for (Publicacion& p : d.publicaciones) {
        p.titulo = (n++ % 2 ? QStringLiteral("Historia completa del lanzamiento de la colección de otoño: ")
                            : kPalabra + u' ') +
                   p.titulo;
        p.responsableID = d.gente[0].id;
        p.revisorID = d.gente[1].id;
        p.pilar = QStringLiteral("Educación financiera para emprendedoras de la región");
        if (p.fechaSalida)
            p.entrega = p.fechaSalida->addDays(-1);
        p.enlaces.append(Enlace(kPalabra, kEnlace));
        p.archivos.append(Enlace(QString(), kEnlace));
        p.laminas.append(Lamina(kPalabra));
        p.pendientes.append(Pendiente(kPalabra, false));
        p.enlaceDiseno = kEnlace;
        d.comentarios.append(Comentario{.id = QStringLiteral("c-largo-") + p.id,
                                        .publicacionID = p.id,
                                        .autorID = junto.id,
                                        .texto = QStringLiteral("Referencia: ") + kEnlace,
                                        .tipo = Comentario::Tipo::comentario,
                                        .resuelto = false,
                                        .creado = QDateTime(QDate(2026, 3, 10), QTime(9, 59))});
    }
    // Eight cards on one day: more than any cell has room for.
    const Publicacion modelo = d.publicaciones.first();
    for (int i = 0; i < 8; ++i) {
        Publicacion p = modelo;
        p.id = QStringLiteral("p-lleno-%1").arg(i);
        p.titulo = i % 2 ? kPalabra : QStringLiteral("Reel del pan de muerto de la abuela, parte %1").arg(i);
        p.fechaSalida = QDateTime(kDiaLleno, QTime(9 + i, 0));
        p.entrega = p.fechaSalida->addDays(-1);
        d.publicaciones.append(p);
    }
    return d;
}

DatosGuia largos(DatosGuia g, const QString& editor) {
    for (SeccionGuia& s : g.secciones) {
        s.titulo = QStringLiteral("Tono, voz y palabras que usamos en todas las redes: ") + s.titulo + u' ' +
                   kPalabra;
        s.contenido += QStringLiteral("\n\nReferencia: ") + kEnlace;
        s.editadaPor = editor;
        s.actualizada = QDateTime(QDate(2026, 3, 9), QTime(18, 30));
    }
    for (Auditoria& a : g.auditorias) {
        a.titulo = QStringLiteral("Auditoría ") + kPalabra;
        a.datos += QStringLiteral("\nFuente: ") + kEnlace;
        if (a.resultado) {
            a.resultado->resumen += u' ' + kPalabra;
            a.resultado->funciono.append(QStringLiteral("Carrusel ") + kPalabra);
            for (CambioGuia& c : a.resultado->cambios_guia) {
                c.titulo += u' ' + kPalabra;
                c.motivo += QStringLiteral(" Fuente: ") + kEnlace;
                c.contenido += QStringLiteral("\n\n") + kEnlace;
            }
        }
    }
    for (MensajeIdea& m : g.mensajes) {
        if (m.autorID)
            m.texto += QStringLiteral(" Miren esta carpeta: ") + kEnlace + u' ' + kPalabra;
        for (IdeaPropuesta& i : m.ideas) {
            i.titulo += u' ' + kPalabra;
            i.pedido += QStringLiteral(" Referencia: ") + kEnlace;
        }
    }
    return g;
}

// What the parents of `w` show of it, in its own coordinates.
QRect vistoDe(const QWidget* w) {
    QRect visto = w->rect();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        visto &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return visto;
}

// The labels under `raiz` whose single line of text shows cut: wider than the label, or running past what
// its parents show of it. An elided text fits by construction.
QStringList cortados(QWidget* raiz) {
    QStringList malos;
    for (QLabel* l : raiz->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        QString texto = l->text();
        if (l->textFormat() == Qt::RichText ||
            (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(texto))) {
            QTextDocument doc;
            doc.setHtml(texto);
            texto = doc.toPlainText();
        }
        qreal ancho = 0;
        const QFontMetricsF fm(l->font());
        for (const QString& linea : texto.split(u'\n'))
            ancho = qMax(ancho, fm.horizontalAdvance(linea));
        const QRect dentro = l->contentsRect().adjusted(l->margin(), 0, -l->margin(), 0);
        qreal x0 = dentro.left();
        if (l->alignment() & Qt::AlignRight)
            x0 = dentro.right() + 1 - ancho;
        else if (l->alignment() & Qt::AlignHCenter)
            x0 = dentro.left() + (dentro.width() - ancho) / 2;
        const QRect visto = vistoDe(l);
        if (visto.height() <= 0 || visto.width() <= 0)
            continue;
        const qreal izquierda = qMax<qreal>(visto.left(), dentro.left());
        const qreal derecha = qMin<qreal>(visto.right() + 1, dentro.right() + 1);
        if (x0 < izquierda - 1 || x0 + ancho > derecha + 1)
            malos << QStringLiteral("%1 «%2» (%3 de %4)")
                         .arg(l->objectName().isEmpty()
                                  ? QString::fromLatin1(l->parentWidget()->metaObject()->className())
                                  : l->objectName(),
                              l->text())
                         .arg(qCeil(ancho))
                         .arg(qFloor(derecha - qMax(x0, izquierda)));
    }
    // A closed combo box draws its text itself: where it does not fit, nothing is drawn at the very end of
    // its field, where a text cut mid-letter would still be.
    for (QComboBox* c : raiz->findChildren<QComboBox*>()) {
        if (!c->isVisible() || c->isEditable() || c->currentText().isEmpty())
            continue;
        QStyleOptionComboBox opcion;
        opcion.initFrom(c);
        opcion.editable = false;
        opcion.currentText = c->currentText();
        const QRect campo =
            c->style()->subControlRect(QStyle::CC_ComboBox, &opcion, QStyle::SC_ComboBoxEditField, c);
        int cabe = campo.width() - 2;
        if (!c->itemIcon(c->currentIndex()).isNull())
            cabe -= c->iconSize().width() + 4;
        if (QFontMetricsF(c->font()).horizontalAdvance(c->currentText()) <= cabe)
            continue;
        const QImage img = c->grab().toImage();
        int tinta = 0;
        for (int x = campo.right() - 2; x <= campo.right(); ++x) {
            const QColor fondo = img.pixelColor(x, campo.top());
            for (int y = campo.top(); y <= campo.bottom(); ++y)
                tinta += qAbs(img.pixelColor(x, y).lightness() - fondo.lightness()) > 60 ? 1 : 0;
        }
        if (tinta > 0)
            malos << QStringLiteral("%1 «%2»").arg(c->objectName(), c->currentText());
    }
    // An editable field (a date or a number) cannot elide: its whole text fits in its text area, where its
    // line edit would otherwise scroll it and cut it under the arrow.
    for (QAbstractSpinBox* c : raiz->findChildren<QAbstractSpinBox*>()) {
        auto* campo = c->findChild<QLineEdit*>();
        if (!c->isVisible() || !campo || campo->displayText().isEmpty())
            continue;
        // The line edit's text area: its contents less its text margins and its own two pixels a side, one
        // of them kept for the cursor.
        const QMargins m = campo->textMargins();
        const int area = campo->contentsRect().width() - m.left() - m.right() - 2 * 2;
        const int ancho = qCeil(QFontMetricsF(campo->font()).horizontalAdvance(campo->displayText())) + 1;
        if (ancho > area)
            malos << QStringLiteral("%1 «%2» (%3 de %4)")
                         .arg(c->objectName(), campo->displayText())
                         .arg(ancho)
                         .arg(area);
    }
    return malos;
}

// Whether `w` lies in a scroll area that scrolls sideways only, by design (the board's columns).
bool enFilaDesplazable(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* a = qobject_cast<const QAbstractScrollArea*>(p);
            a && a->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            return true;
    return false;
}

// What a long word does wrong under `raiz`: a scroll area that scrolls sideways, a control or a wrapped text
// that runs past what its parents show of it (out of the window, or cut at a column's edge), and a wrapped
// text narrower than a word of it.
QStringList desbordes(QWidget* raiz) {
    QStringList malos;
    const auto nombre = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) + u'<' +
                                               w->parentWidget()->objectName() + u'>'
                                         : w->objectName();
    };
    for (QAbstractScrollArea* a : raiz->findChildren<QAbstractScrollArea*>()) {
        if (a->isVisible() && a->horizontalScrollBar()->isVisible() &&
            a->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            malos << QStringLiteral("%1 se desplaza de lado").arg(nombre(a));
    }
    for (QWidget* w : raiz->findChildren<QWidget*>()) {
        auto* etiqueta = qobject_cast<QLabel*>(w);
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                             qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
        const bool envuelto = etiqueta && etiqueta->wordWrap() && !etiqueta->text().isEmpty();
        if (!w->isVisible() || !(control || envuelto) || enFilaDesplazable(w))
            continue;
        const QRect visto = vistoDe(w);
        // Scrolled out of sight up or down: a scroll area shows it when asked.
        if (visto.height() <= 0)
            continue;
        if (visto.left() > 0 || visto.right() < w->width() - 1)
            malos << QStringLiteral("%1 cortado (%2 de %3)")
                         .arg(nombre(w))
                         .arg(qMax(0, visto.width()))
                         .arg(w->width());
        else if (envuelto && etiqueta->minimumSizeHint().width() > w->width())
            malos << QStringLiteral("%1 más angosto que una palabra (%2 de %3)")
                         .arg(nombre(w))
                         .arg(w->width())
                         .arg(etiqueta->minimumSizeHint().width());
    }
    return malos;
}

// The day cells of the calendar under `raiz` whose count or tiles do not read: "+N más" or "+N" whole in its
// label, and every tile's title showing its first letters (and "…" where cut), in words and in its pixels.
QStringList diasIlegibles(QWidget* raiz) {
    QStringList malos;
    for (CeldaDia* c : raiz->findChildren<CeldaDia*>()) {
        if (!c->isVisible())
            continue;
        if (const QString mas = c->textoMas(); !mas.isEmpty()) {
            auto* l = c->findChild<QLabel*>(QStringLiteral("mas"));
            if (!QRegularExpression(QStringLiteral("^\\+\\d+( más)?$")).match(mas).hasMatch() ||
                l->fontMetrics().horizontalAdvance(mas) > l->contentsRect().width())
                malos << QStringLiteral("%1: «%2» en %3").arg(c->objectName(), mas).arg(l->width());
        }
        for (TarjetaPub* t : c->tarjetas()) {
            const QFont f = Apariencia::fuente(Apariencia::Texto::caption, QFont::Medium);
            const QString primera =
                TarjetaPub::lineasDelTitulo(TarjetaPub::tituloDe(t->pub()), f, t->width() - 12).first();
            if (primera.isEmpty() || (!primera.front().isLetterOrNumber() && primera.front() != u'#'))
                malos << QStringLiteral("%1: «%2» en %3").arg(c->objectName(), primera).arg(t->width());
            // Ink in the title's line, right of the state's bar.
            const QImage img = t->grab().toImage();
            const QColor fondo = img.pixelColor(t->width() / 2, img.height() - 3);
            int tinta = 0;
            for (int y = 4; y < 4 + QFontMetrics(f).height() && y < img.height(); ++y)
                for (int x = 8; x < img.width() - 4; ++x)
                    tinta += qAbs(img.pixelColor(x, y).lightness() - fondo.lightness()) > 60 ? 1 : 0;
            if (tinta == 0)
                malos << QStringLiteral("%1: tarjeta vacía en %2").arg(c->objectName()).arg(t->width());
        }
    }
    return malos;
}

QDialog* hojaVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class PruebaRecortes : public QObject {
    Q_OBJECT
    QTemporaryDir ajustes_;

    struct Ventana {
        ServidorFalso* falso = new ServidorFalso;
        std::unique_ptr<VarovirIrarozApp> app;
        Principal* principal = nullptr;
    };

    // The live window on a backend that answers at once with the long data, signed in as the demo's
    // administrator.
    static bool abrir(Ventana& v, QSize tamano) {
        const DatosSocial social = largos(Demo::datos(QDateTime(QDate(2026, 3, 10), QTime(10, 0))));
        v.falso->automaticas = {"sesion",       "cargarSocial", "cargarGuia",   "escucharSocial",
                                "escucharGuia", "avisos",       "estadoClaude", "proveedores"};
        v.falso->sesionGuardada = social.gente.first().id;
        v.falso->social = social;
        v.falso->guiaCargada =
            largos(Demo::guia(QDateTime(QDate(2026, 3, 10), QTime(10, 0))), social.gente[2].id);
        v.app = std::make_unique<VarovirIrarozApp>(QStringList{"pelmaro-social"},
                                                   std::unique_ptr<Servidor>(v.falso));
        v.app->mostrar();
        v.app->ventana()->resize(tamano);
        if (!QTest::qWaitFor([&] { return v.app->store().fase() == Store::Fase::lista; }, 30000))
            return false;
        v.app->store().setProyectoID(social.proyectos.first().id);
        v.app->store().setMes(QDate(2026, 3, 1).startOfDay());
        asentar();
        v.principal = qobject_cast<Principal*>(v.app->raiz()->actual());
        return v.principal;
    }

    static QString primeraFechada(const Store& s) {
        for (const Publicacion& p : s.publicacionesDelProyecto())
            if (p.fechaSalida && p.fechaSalida->date().month() == 3)
                return p.id;
        return {};
    }

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes_.path());
        qputenv("PELMARO_CLAVE_PUBLICA", "clave-de-prueba");
        Simbolos::instalarTema();
    }

    // The date editors of the sheets too, at their own size: each month's widest text shows whole, in the
    // sheets' shapes and fonts.
    void fechasEnteras_data() {
        QTest::addColumn<bool>("soloDia");
        QTest::addColumn<bool>("calendario");
        QTest::addColumn<int>("letra");
        for (const bool soloDia : {false, true})
            for (const bool calendario : {true, false})
                for (const int letra : {0, 20})
                    QTest::addRow("%s%s%s", soloDia ? "date" : "date and time",
                                  calendario ? ", calendar" : "", letra ? ", large font" : "")
                        << soloDia << calendario << letra;
    }
    void fechasEnteras() {
        QFETCH(bool, soloDia);
        QFETCH(bool, calendario);
        QFETCH(int, letra);
        QWidget fila;
        auto* capa = new QHBoxLayout(&fila);
        QDateTimeEdit* campo =
            soloDia ? static_cast<QDateTimeEdit*>(new CampoFecha<QDateEdit>) : new CampoFecha<QDateTimeEdit>;
        campo->setObjectName(QStringLiteral("fecha"));
        campo->setLocale(FechasLegibles::locale());
        campo->setDisplayFormat(soloDia ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM yyyy, HH:mm"));
        campo->setCalendarPopup(calendario);
        capa->addWidget(campo);
        capa->addStretch();
        fila.resize(600, 60);
        fila.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fila));
        if (letra > 0) {
            QFont f = campo->font();
            f.setPixelSize(letra);
            campo->setFont(f);
        }
        for (int mes = 1; mes <= 12; ++mes) {
            campo->setDateTime(QDateTime(QDate(2026, mes, 28), QTime(18, 48)));
            asentar();
            const QStringList malos = cortados(&fila);
            QVERIFY2(malos.isEmpty(), qPrintable(malos.join(QStringLiteral("; "))));
        }
    }

    void textosEnteros_data() {
        QTest::addColumn<QString>("lugar");
        QTest::addColumn<QString>("hoja");
        QTest::addColumn<int>("pestana");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<bool>("oscuro");
        QTest::addColumn<int>("letra"); // the system font's pixel size; 0 leaves it
        const QList<std::tuple<const char*, const char*, int>> lugares = {
            {"calendario", "", -1},
            {"tablero", "", -1},
            {"inspector", "", 0},
            {"inspector", "", 1},
            {"inspector", "", 2},
            {"inspector", "", 3},
            {"ideas", "", -1},
            {"guia", "", -1},
            {"auditorias", "", -1},
            {"auditoria", "", -1},
            {"tablero", "perfil", 0},
            {"tablero", "perfil", 1},
            {"tablero", "equipo", 3},
            {"tablero", "equipo", 0},
            {"tablero", "equipo", 1},
            {"tablero", "equipo", 2},
            {"tablero", "nuevoProyecto", -1},
            {"tablero", "nuevaPublicacion", -1},
            {"auditorias", "nuevaAuditoria", -1}};
        for (const QSize tamano : {QSize(1000, 640), QSize(1360, 840), QSize(1440, 900)})
            for (const bool oscuro : {false, true})
                for (const auto& [lugar, hoja, pestana] : lugares)
                    QTest::addRow("%s %s %d, %dx%d%s", lugar, hoja, pestana, tamano.width(), tamano.height(),
                                  oscuro ? " dark" : "")
                        << QString::fromLatin1(lugar) << QString::fromLatin1(hoja) << pestana << tamano
                        << oscuro << 0;
        // A larger system font: the team's names grow, their roles stay in sight.
        for (const QSize tamano : {QSize(1000, 640), QSize(1440, 900)})
            QTest::addRow("tablero equipo 0, %dx%d, large font", tamano.width(), tamano.height())
                << "tablero"
                << "equipo" << 0 << tamano << false << 20;
    }
    void textosEnteros() {
        QFETCH(QString, lugar);
        QFETCH(QString, hoja);
        QFETCH(int, pestana);
        QFETCH(QSize, tamano);
        QFETCH(bool, oscuro);
        QFETCH(int, letra);
        const QPalette antes = QApplication::palette();
        const QFont fuenteAntes = QApplication::font();
        if (oscuro)
            QApplication::setPalette(Capturas::oscura());
        if (letra > 0) {
            QFont f = fuenteAntes;
            f.setPixelSize(letra);
            QApplication::setFont(f);
        }
        Ventana v;
        QVERIFY(abrir(v, tamano));
        Store& s = v.app->store();
        // The inspector's tabs are seen beside the calendar, its narrowest company.
        const bool inspector = lugar == QLatin1String("inspector");
        s.setVista(lugar == QLatin1String("calendario") || inspector ? VistaProyecto::calendario
                                                                     : VistaProyecto::tablero);
        s.setPantalla(lugar == QLatin1String("ideas")                ? Pantalla::ideas
                      : lugar == QLatin1String("guia")               ? Pantalla::guia
                      : lugar.startsWith(QLatin1String("auditoria")) ? Pantalla::auditorias
                                                                     : Pantalla::publicaciones);
        // The posts with a card open: the inspector column takes its share of the window, its further details
        // shown on the board.
        s.ajustes().setValue(DatosTarjeta::claveDetalles,
                             lugar == QLatin1String("tablero") && hoja.isEmpty());
        if (s.pantalla() == Pantalla::publicaciones)
            s.setSeleccion(primeraFechada(s));
        asentar();
        if (inspector) {
            auto* panel = qobject_cast<Inspector*>(v.principal->inspector());
            QVERIFY(panel);
            panel->setPestanaVisible(Inspector::pestanas().at(pestana));
            asentar();
        }
        if (lugar == QLatin1String("auditoria")) {
            QPushButton* fila = nullptr;
            for (QPushButton* b : v.principal->findChildren<QPushButton*>())
                if (b->objectName().startsWith(QLatin1String("fila_")) && b->isVisible() && !fila)
                    fila = b;
            QVERIFY(fila);
            fila->click();
            asentar();
        }
        QWidget* raiz = v.app->ventana();
        if (hoja == QLatin1String("nuevaPublicacion") || hoja == QLatin1String("nuevaAuditoria")) {
            // Sheets a button of the screen opens.
            auto* boton = v.principal->findChild<QPushButton*>(hoja == QLatin1String("nuevaAuditoria")
                                                                   ? QStringLiteral("nuevaAuditoria")
                                                                   : QStringLiteral("nuevaPublicacionBoton"));
            QVERIFY(boton);
            boton->click();
            asentar();
        } else if (!hoja.isEmpty()) {
            s.setHoja(hoja == QLatin1String("perfil")   ? Store::Hoja::perfil
                      : hoja == QLatin1String("equipo") ? Store::Hoja::equipo
                                                        : Store::Hoja::nuevoProyecto);
            asentar();
        }
        if (!hoja.isEmpty()) {
            raiz = hojaVisible();
            QVERIFY(raiz);
            if (pestana >= 0) {
                raiz->findChild<QPushButton*>(QStringLiteral("pestana%1").arg(pestana))->click();
                asentar();
            }
        }
        const QString nombre = QStringLiteral("recortes-%1%2%3-%4%5")
                                   .arg(lugar, hoja.isEmpty() ? QString() : QStringLiteral("-") + hoja,
                                        pestana >= 0 ? QStringLiteral("-%1").arg(pestana) : QString())
                                   .arg(tamano.width())
                                   .arg(oscuro ? QStringLiteral("-oscuro") : QString()) +
                               (letra > 0 ? QStringLiteral("-letra%1").arg(letra) : QString());
        if (hoja.isEmpty())
            capturar(raiz, nombre);
        else
            capturarConHoja(v.app->ventana(), raiz, nombre);
        QStringList malos = cortados(raiz) + desbordes(raiz);
        if (lugar == QLatin1String("calendario"))
            malos += diasIlegibles(raiz);
        QApplication::setPalette(antes);
        QApplication::setFont(fuenteAntes);
        QVERIFY2(malos.isEmpty(), qPrintable(malos.join(QStringLiteral("; "))));
        // The full day shows its count, whatever its cell's width.
        if (lugar == QLatin1String("calendario"))
            QVERIFY(
                v.principal->findChild<CeldaDia*>(QStringLiteral("dia_") + kDiaLleno.toString(Qt::ISODate))
                    ->textoMas()
                    .startsWith(u'+'));

        if (hoja == QLatin1String("equipo") && pestana == 0) {
            // The people's list never scrolls sideways, and every role shows whole in it.
            auto* lista = raiz->findChild<QScrollArea*>(QStringLiteral("listaPersonas"));
            QVERIFY(lista);
            QCOMPARE(lista->horizontalScrollBar()->maximum(), 0);
            QVERIFY(!lista->horizontalScrollBar()->isVisible());
            const QRect visto(QPoint(0, 0), lista->viewport()->size());
            int roles = 0;
            for (QLabel* rol : lista->findChildren<QLabel*>(QStringLiteral("rol"))) {
                if (!rol->isVisible())
                    continue;
                ++roles;
                QVERIFY2(visto.contains(QRect(rol->mapTo(lista->viewport(), QPoint(0, 0)), rol->size())),
                         qPrintable(rol->parentWidget()->objectName()));
                QCOMPARE(rol->width(), rol->sizeHint().width());
            }
            QCOMPARE(roles, 6); // four members and two invitations
        }
        if (hoja.isEmpty()) {
            // The long project's name ends before its count: nothing of the name is drawn in the gap.
            auto* proyectos = v.principal->findChild<QListWidget*>(QStringLiteral("listaProyectos"));
            QVERIFY(proyectos);
            const QRect fila = proyectos->visualItemRect(proyectos->item(0));
            QCOMPARE(proyectos->item(0)->text(), kProyecto);
            const QImage img = proyectos->viewport()->grab().toImage();
            const QFont f = Apariencia::fuente(Apariencia::Texto::caption, QFont::DemiBold);
            const int insignia =
                fila.right() - QFontMetrics(f).horizontalAdvance(QStringLiteral("7")) - 12 - 6;
            int tinta = 0;
            for (int x = insignia - 5; x < insignia; ++x) {
                const QColor fondo = img.pixelColor(x, fila.top() + 1);
                for (int y = fila.top() + 1; y < fila.bottom(); ++y) {
                    const QColor c = img.pixelColor(x, y);
                    tinta += qAbs(c.lightness() - fondo.lightness()) > 40 ? 1 : 0;
                }
            }
            QVERIFY2(tinta == 0, qPrintable(QString::number(tinta)));
        }
    }
};

QTEST_MAIN(PruebaRecortes)
#include "PruebaRecortes.moc"
