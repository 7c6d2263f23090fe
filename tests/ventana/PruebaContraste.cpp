#include "Escenario.h"
#include "Plataforma/vistas/Contraste.h"
#include "ServidorFalso.h"
#include "SocialUI/inspector/DatosTarjeta.h"
#include "app/VarovirIrarozApp.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

// Texts, placeholders and selected states read on every screen, in the light and the dark palettes and in
// palettes a desktop hands over: measured on the drawn pixels, a text's ink against the field it is drawn in
// and a pressed-in segment or chip against the ones beside it.
namespace {

// KDE's Breeze Dark as Qt's KDE theme reads it from kdeglobals: the scheme's roles over the defaults, so the
// roles the scheme leaves out (the placeholder's among them) keep the light ones.
QPalette breezeOscuro() {
    QPalette p;
    const QColor texto(252, 252, 252);
    p.setColor(QPalette::Window, QColor(32, 35, 38));
    p.setColor(QPalette::WindowText, texto);
    p.setColor(QPalette::Base, QColor(27, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(29, 31, 34));
    p.setColor(QPalette::Text, texto);
    p.setColor(QPalette::Button, QColor(41, 44, 48));
    p.setColor(QPalette::ButtonText, texto);
    p.setColor(QPalette::Highlight, QColor(61, 174, 233));
    p.setColor(QPalette::HighlightedText, texto);
    p.setColor(QPalette::ToolTipBase, QColor(41, 44, 48));
    p.setColor(QPalette::ToolTipText, texto);
    p.setColor(QPalette::Link, QColor(29, 153, 243));
    p.setColor(QPalette::LinkVisited, QColor(155, 89, 182));
    return p;
}

// A light scheme whose own placeholder and highlight hardly show: pale grey on white, a selection as light
// as the rows around it.
QPalette claroPalido() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(250, 250, 250));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Button, QColor(245, 245, 245));
    p.setColor(QPalette::PlaceholderText, QColor(215, 215, 215));
    p.setColor(QPalette::Highlight, QColor(225, 235, 250));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// What a region of a picture shows: its commonest colour (what the text sits on) and, of the rest, the
// colour that stands out most from it (the text's ink where a glyph covers whole pixels).
struct Medida {
    QColor fondo;
    QColor tinta;
    qreal razon = 1;
};

Medida medir(const QImage& img, QRect zona, const QRect& fuera = {}) {
    zona &= img.rect();
    QHash<QRgb, int> cuenta;
    for (int y = zona.top(); y <= zona.bottom(); ++y)
        for (int x = zona.left(); x <= zona.right(); ++x)
            ++cuenta[img.pixel(x, y)];
    Medida m;
    int mas = 0;
    for (auto it = cuenta.cbegin(); it != cuenta.cend(); ++it)
        if (it.value() > mas) {
            mas = it.value();
            m.fondo = QColor::fromRgb(it.key());
        }
    m.tinta = m.fondo;
    for (auto it = cuenta.cbegin(); it != cuenta.cend(); ++it) {
        const QColor c = QColor::fromRgb(it.key());
        const qreal r = Contraste::razon(c, m.fondo);
        if (r > m.razon) {
            // The text cursor is drawn in the text's colour, whatever the placeholder's.
            bool enCursor = false;
            for (int y = fuera.top(); !fuera.isNull() && y <= fuera.bottom() && !enCursor; ++y)
                for (int x = fuera.left(); x <= fuera.right() && !enCursor; ++x)
                    enCursor = zona.contains(x, y) && img.pixel(x, y) == it.key();
            if (enCursor && cuenta.value(it.key()) <= fuera.width() * fuera.height())
                continue;
            m.razon = r;
            m.tinta = c;
        }
    }
    return m;
}

// `w` as it shows in its window, over what its parents paint under it (a borderless field has no fill).
QImage foto(QWidget* w) {
    return w->window()->grab(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())).toImage();
}

QString describir(const QString& que, const Medida& m) {
    return QStringLiteral("%1: %2 sobre %3 (%4:1)")
        .arg(que, m.tinta.name(), m.fondo.name())
        .arg(m.razon, 0, 'f', 2);
}

QString nombreDe(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Every field under `raiz` that shows a text or a placeholder, whose ink does not read on it.
QStringList camposIlegibles(QWidget* raiz, int& medidos) {
    QStringList malos;
    for (QLineEdit* c : raiz->findChildren<QLineEdit*>()) {
        if (!c->isVisible() || (c->displayText().isEmpty() && c->placeholderText().isEmpty()))
            continue;
        const QImage img = foto(c);
        const int alto = c->fontMetrics().height();
        const QRect linea(4, (c->height() - alto) / 2, c->width() - 8, alto);
        QRect cursor = c->inputMethodQuery(Qt::ImCursorRectangle).toRect().adjusted(-1, 0, 1, 0);
        const Medida m = medir(img, linea, cursor);
        ++medidos;
        if (m.razon < Contraste::kTexto)
            malos << describir(nombreDe(c) + QStringLiteral(" «") +
                                   (c->displayText().isEmpty() ? c->placeholderText() : c->displayText()) +
                                   QStringLiteral("»"),
                               m);
    }
    const auto largo = [&](QAbstractScrollArea* c, const QString& texto, const QString& marcador,
                           const QRect& cursor) {
        if (!c->isVisible() || (texto.isEmpty() && marcador.isEmpty()))
            return;
        const QImage img = foto(c->viewport());
        const Medida m =
            medir(img, c->viewport()->rect().adjusted(2, 2, -2, -2), cursor.adjusted(-1, 0, 1, 0));
        ++medidos;
        if (m.razon < Contraste::kTexto)
            malos << describir(nombreDe(c) + QStringLiteral(" «") +
                                   (texto.isEmpty() ? marcador : texto.left(30)) + QStringLiteral("»"),
                               m);
    };
    for (QPlainTextEdit* c : raiz->findChildren<QPlainTextEdit*>())
        largo(c, c->toPlainText(), c->placeholderText(), c->cursorRect());
    for (QTextEdit* c : raiz->findChildren<QTextEdit*>())
        largo(c, c->toPlainText(), c->placeholderText(), c->cursorRect());
    return malos;
}

// Every label under `raiz` showing text whose ink does not read on what it is drawn on.
QStringList etiquetasIlegibles(QWidget* raiz, int& medidas) {
    QStringList malos;
    QList<QWidget*> textos;
    for (QLabel* l : raiz->findChildren<QLabel*>())
        if (l->isEnabled() && !l->text().trimmed().isEmpty() && l->pixmap().isNull())
            textos << l;
    // The coloured capsules the views paint their short texts in.
    textos += raiz->findChildren<QWidget*>(QStringLiteral("insignia"));
    for (QWidget* l : std::as_const(textos)) {
        if (!l->isVisible())
            continue;
        const QRect visto = l->visibleRegion().boundingRect();
        if (visto.width() < 4 || visto.height() < 4)
            continue;
        const Medida m = medir(foto(l), visto);
        ++medidas;
        if (m.razon < Contraste::kTexto)
            malos << describir(
                nombreDe(l) + QStringLiteral(" «") +
                    (qobject_cast<QLabel*>(l) ? qobject_cast<QLabel*>(l)->text().left(30) : QString()) +
                    QStringLiteral("»"),
                m);
    }
    return malos;
}

// Every push button under `raiz` whose label does not read on its fill, and every row of toggles (segments,
// chips: checkable push buttons side by side) whose pressed-in ones do not stand out from the others.
QStringList estadosIlegibles(QWidget* raiz, int& filas) {
    QHash<QWidget*, QList<QPushButton*>> porFila;
    QStringList malos;
    for (QPushButton* b : raiz->findChildren<QPushButton*>()) {
        // One faded out until the pointer comes near is not there to read.
        const auto* efecto = qobject_cast<QGraphicsOpacityEffect*>(b->graphicsEffect());
        if (!b->isVisible() || b->text().isEmpty() || (efecto && efecto->opacity() == 0))
            continue;
        if (b->isCheckable()) {
            porFila[b->parentWidget()] << b;
            continue;
        }
        // Any other button's label, on its fill or on what shows through it; a disabled one may fade. One
        // scrolled out of sight is not drawn.
        const QRect visto = b->visibleRegion().boundingRect() & b->rect().adjusted(3, 3, -3, -3);
        if (visto.height() < 4)
            continue;
        const Medida m = medir(foto(b), visto);
        if (b->isEnabled() && m.razon < Contraste::kTexto)
            malos << describir(nombreDe(b) + QStringLiteral(" «") + b->text() + QStringLiteral("»"), m);
    }
    for (const QList<QPushButton*>& fila : std::as_const(porFila)) {
        QList<std::pair<QPushButton*, Medida>> si;
        QList<std::pair<QPushButton*, Medida>> no;
        for (QPushButton* b : fila) {
            const Medida m = medir(foto(b), b->rect().adjusted(3, 3, -3, -3));
            if (m.razon < Contraste::kTexto)
                malos << describir(nombreDe(b) + QStringLiteral(" «") + b->text() + QStringLiteral("»"), m);
            (b->isChecked() ? si : no) << std::pair{b, m};
        }
        if (si.isEmpty() || no.isEmpty())
            continue;
        ++filas;
        for (const auto& [b, m] : si)
            for (const auto& [otro, n] : no) {
                const qreal r = Contraste::razon(m.fondo, n.fondo);
                if (r < Contraste::kEstado)
                    malos << QStringLiteral("%1 elegido %2 junto a %3 %4 (%5:1)")
                                 .arg(nombreDe(b), m.fondo.name(), nombreDe(otro), n.fondo.name())
                                 .arg(r, 0, 'f', 2);
            }
    }
    return malos;
}

} // namespace

class PruebaContraste : public QObject {
    Q_OBJECT
    QTemporaryDir ajustes_;

private slots:
    void initTestCase() { prepararVentana(ajustes_); }

    // The palette itself: each text role and the placeholder read on their backgrounds, and the highlight
    // stands out from the rows, whatever the palette handed in; what already reads stays as it was.
    void paletaLegible_data() {
        QTest::addColumn<QPalette>("paleta");
        QTest::addColumn<bool>("igual");
        QTest::newRow("light") << QApplication::palette() << false;
        QTest::newRow("dark") << Capturas::oscura() << false;
        QTest::newRow("Breeze Dark") << breezeOscuro() << false;
        QTest::newRow("pale light") << claroPalido() << false;
        QPalette buena;
        buena.setColor(QPalette::PlaceholderText, QColor(100, 100, 100));
        buena.setColor(QPalette::Highlight, QColor(0, 90, 180));
        buena.setColor(QPalette::HighlightedText, Qt::white);
        QTest::newRow("already readable") << buena << true;
    }
    void paletaLegible() {
        QFETCH(QPalette, paleta);
        QFETCH(bool, igual);
        const QPalette p = Contraste::legible(paleta);
        using R = QPalette::ColorRole;
        for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            const auto lee = [&](R texto, R fondo, qreal minimo) {
                const qreal r = Contraste::razon(p.color(g, texto), p.color(g, fondo));
                QVERIFY2(r >= minimo,
                         qPrintable(QStringLiteral("%1 sobre %2: %3").arg(texto).arg(fondo).arg(r)));
            };
            lee(R::Text, R::Base, Contraste::kTexto);
            lee(R::WindowText, R::Window, Contraste::kTexto);
            lee(R::ButtonText, R::Button, Contraste::kTexto);
            lee(R::PlaceholderText, R::Base, Contraste::kTexto);
            lee(R::PlaceholderText, R::Window, Contraste::kTexto);
            lee(R::HighlightedText, R::Highlight, Contraste::kTexto);
            lee(R::Highlight, R::Base, Contraste::kEstado);
            // The placeholder stays fainter than the text it stands in for.
            QVERIFY(Contraste::razon(p.color(g, R::PlaceholderText), p.color(g, R::Base)) <=
                    Contraste::razon(p.color(g, R::Text), p.color(g, R::Base)));
        }
        if (igual) {
            QCOMPARE(p.color(QPalette::PlaceholderText), paleta.color(QPalette::PlaceholderText));
            QCOMPARE(p.color(QPalette::Highlight), paleta.color(QPalette::Highlight));
            QCOMPARE(p.color(QPalette::HighlightedText), paleta.color(QPalette::HighlightedText));
        }
    }

    // The screens themselves, drawn in each palette as the application gets it.
    void pantallas_data() {
        QTest::addColumn<QString>("lugar");
        QTest::addColumn<int>("pestana");
        QTest::addColumn<QString>("paleta");
        const QList<std::pair<const char*, int>> lugares = {
            {"acceso", -1},         {"inspector", 0},      {"inspector", 1},
            {"inspector", 2},       {"inspector", 3},      {"nuevaPublicacion", -1},
            {"equipo", 0},          {"equipo", 1},         {"equipo", 3},
            {"perfil", 0},          {"nuevoProyecto", -1}, {"ideas", -1},
            {"nuevaAuditoria", -1}, {"calendario", -1},    {"guia", -1},
            {"auditorias", -1}};
        for (const char* paleta : {"claro", "oscuro", "breeze", "palido"})
            for (const auto& [lugar, pestana] : lugares)
                QTest::addRow("%s %d, %s", lugar, pestana, paleta)
                    << QString::fromLatin1(lugar) << pestana << QString::fromLatin1(paleta);
    }
    void pantallas() {
        QFETCH(QString, lugar);
        QFETCH(int, pestana);
        QFETCH(QString, paleta);
        const QPalette antes = QApplication::palette();
        if (paleta == QLatin1String("oscuro"))
            QApplication::setPalette(Capturas::oscura());
        else if (paleta == QLatin1String("breeze"))
            QApplication::setPalette(breezeOscuro());
        else if (paleta == QLatin1String("palido"))
            QApplication::setPalette(claroPalido());
        const auto volver = qScopeGuard([&] { QApplication::setPalette(antes); });

        std::unique_ptr<VarovirIrarozApp> app;
        if (lugar == QLatin1String("acceso")) {
            // No session kept: the sign-in screen.
            auto* falso = new ServidorFalso;
            falso->automaticas = {"sesion", "proveedores"};
            app = std::make_unique<VarovirIrarozApp>(QStringList{"pelmaro-social"},
                                                     std::unique_ptr<Servidor>(falso));
        } else {
            app = std::make_unique<VarovirIrarozApp>(QStringList{"pelmaro-social", "--demo", "--tablero"},
                                                     nullptr);
        }
        Store& s = app->store();
        if (lugar == QLatin1String("inspector")) {
            // With its further details open: the networks' chips.
            s.ajustes().setValue(DatosTarjeta::claveDetalles, true);
            s.setSeleccion(primeraTarjeta(s));
        }
        if (lugar == QLatin1String("ideas"))
            s.setPantalla(Pantalla::ideas);
        if (lugar == QLatin1String("guia"))
            s.setPantalla(Pantalla::guia);
        if (lugar == QLatin1String("auditorias"))
            s.setPantalla(Pantalla::auditorias);
        if (lugar == QLatin1String("calendario"))
            s.setVista(VistaProyecto::calendario);
        if (lugar == QLatin1String("nuevaAuditoria"))
            s.setPantalla(Pantalla::auditorias);
        app->mostrar();
        app->ventana()->resize(1360, 840);
        if (lugar == QLatin1String("acceso"))
            QTRY_VERIFY_WITH_TIMEOUT(s.fase() == Store::Fase::acceso, 30000);
        asentar();

        QWidget* raiz = app->ventana();
        if (lugar == QLatin1String("equipo") || lugar == QLatin1String("perfil") ||
            lugar == QLatin1String("nuevoProyecto")) {
            s.setHoja(lugar == QLatin1String("equipo")   ? Store::Hoja::equipo
                      : lugar == QLatin1String("perfil") ? Store::Hoja::perfil
                                                         : Store::Hoja::nuevoProyecto);
        } else if (lugar == QLatin1String("nuevaPublicacion")) {
            raiz->findChild<QPushButton*>(QStringLiteral("nuevaPublicacionBoton"))->click();
        } else if (lugar == QLatin1String("nuevaAuditoria")) {
            auto* boton = raiz->findChild<QPushButton*>(QStringLiteral("nuevaAuditoria"));
            if (!boton || !boton->isVisible())
                boton = raiz->findChild<QPushButton*>(QStringLiteral("nuevaAuditoriaVacia"));
            QVERIFY(boton);
            boton->click();
        }
        asentar();
        // A sheet is a window of its own, over the main one.
        if (QWidget* hoja = QApplication::activeModalWidget())
            raiz = hoja;
        const bool enVentana =
            !QStringList{"equipo", "perfil", "nuevoProyecto", "nuevaPublicacion", "nuevaAuditoria"}.contains(
                lugar);
        QCOMPARE(raiz == app->ventana(), enVentana);
        if (pestana >= 0) {
            const QString nombre = lugar == QLatin1String("inspector") ? QStringLiteral("segmento%1")
                                                                       : QStringLiteral("pestana%1");
            auto* boton = raiz->findChild<QPushButton*>(nombre.arg(pestana));
            QVERIFY(boton);
            boton->click();
            asentar();
        }
        // Nothing holds the focus, so that no field shows its cursor or its focus ring.
        if (QWidget* foco = QApplication::focusWidget())
            foco->clearFocus();
        asentar();
        Capturas::guardar(
            *raiz, QStringLiteral("contraste-%1%2-%3")
                       .arg(lugar, pestana >= 0 ? QStringLiteral("-%1").arg(pestana) : QString(), paleta));

        int campos = 0;
        int filas = 0;
        QStringList malos = camposIlegibles(raiz, campos);
        malos += estadosIlegibles(raiz, filas);
        int etiquetas = 0;
        malos += etiquetasIlegibles(raiz, etiquetas);
        QVERIFY2(malos.isEmpty(), qPrintable(malos.join(QStringLiteral("; "))));
        // The screen shows what is measured: fields or toggles, and the tabs where it has them.
        QVERIFY(campos + filas + etiquetas > 0);
        if (pestana >= 0)
            QVERIFY(filas > 0);
    }
};

QTEST_MAIN(PruebaContraste)
#include "PruebaContraste.moc"
