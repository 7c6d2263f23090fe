#include "Ayudas.h"
#include "Plataforma/vistas/Enlaces.h"
#include "SocialUI/inspector/CampoLargo.h"
#include "SocialUI/inspector/Conversacion.h"
#include "SocialUI/inspector/DatosTarjeta.h"
#include "SocialUI/inspector/Desplegable.h"
#include "SocialUI/inspector/FilaEnlace.h"
#include "SocialUI/inspector/FilaODos.h"
#include "SocialUI/inspector/Insignia.h"
#include "SocialUI/inspector/Laminas.h"
#include "SocialUI/inspector/ListaEnlaces.h"
#include "SocialUI/inspector/ListaTextos.h"
#include "SocialUI/inspector/Pendientes.h"
#include "SocialUI/inspector/RevisionTarjeta.h"
#include "SocialUI/inspector/SelectorPersona.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "SocialUI/piezas/MenuPub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

Q_DECLARE_METATYPE(Inspector::Pestana)
Q_DECLARE_METATYPE(EstadoPub)
Q_DECLARE_METATYPE(FormatoPub)
Q_DECLARE_METATYPE(Comentario::Tipo)
Q_DECLARE_METATYPE(std::optional<Comentario::Tipo>)

namespace {
Comentario entrada(const QString& pub, Comentario::Tipo tipo, bool resuelto = false,
                   std::optional<QString> autor = QStringLiteral("x")) {
    static int n = 0;
    return Comentario{.id = QStringLiteral("k%1").arg(++n),
                      .publicacionID = pub,
                      .autorID = autor,
                      .texto = QStringLiteral("texto"),
                      .tipo = tipo,
                      .resuelto = resuelto,
                      .creado = QDateTime(QDate(2026, 3, 9), QTime(10, 0))};
}

QList<Red> redes(const QString& codigos) {
    QList<Red> r;
    for (const auto& c : codigos.split(u' ', Qt::SkipEmptyParts))
        r << *desdeValor<Red>(c);
    return r;
}
} // namespace

class PruebaInspector : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Simbolos::instalarTema(); }
    void cleanup() { Enlaces::fijarAbridor({}); }

    // ---- Tabs -------------------------------------------------------------------------------------------

    void reglaDePestana_data() {
        QTest::addColumn<EstadoPub>("estado");
        QTest::addColumn<std::optional<Comentario::Tipo>>("entrada");
        QTest::addColumn<bool>("resuelta");
        QTest::addColumn<Inspector::Pestana>("esperada");
        using T = Comentario::Tipo;
        using P = Inspector::Pestana;
        const std::optional<T> nada;
        QTest::newRow("idea") << EstadoPub::idea << nada << false << P::idea;
        QTest::newRow("grabado") << EstadoPub::grabado << nada << false << P::archivos;
        QTest::newRow("editando") << EstadoPub::editando << nada << false << P::archivos;
        for (EstadoPub e :
             {EstadoPub::revision, EstadoPub::aprobado, EstadoPub::programado, EstadoPub::publicado})
            QTest::newRow(qPrintable(valor(e))) << e << nada << false << P::texto;
        QTest::newRow("cambio abierto en idea")
            << EstadoPub::idea << std::optional(T::cambio) << false << P::comentarios;
        QTest::newRow("cambio abierto publicado")
            << EstadoPub::publicado << std::optional(T::cambio) << false << P::comentarios;
        QTest::newRow("cambio resuelto")
            << EstadoPub::grabado << std::optional(T::cambio) << true << P::archivos;
        QTest::newRow("comentario") << EstadoPub::idea << std::optional(T::comentario) << false << P::idea;
        QTest::newRow("aprobación") << EstadoPub::revision << std::optional(T::aprobado) << false << P::texto;
    }
    void reglaDePestana() {
        QFETCH(EstadoPub, estado);
        QFETCH(std::optional<Comentario::Tipo>, entrada);
        QFETCH(bool, resuelta);
        QFETCH(Inspector::Pestana, esperada);
        Escenario e;
        e.vaciar();
        Publicacion p = e.agregar({.titulo = "Uno"});
        p.estado = estado;
        e.store->editar(p);
        if (entrada) {
            e.store->comentar("ojo", *entrada, p.id);
            if (resuelta)
                e.store->resolver(e.store->comentarios(p.id).first());
        }
        QCOMPARE(Inspector::pestanaPorRegla(p, *e.store), esperada);
        Panel panel(*e.store, p.id);
        QCOMPARE(panel->pestanaMostrada(), esperada);
        QCOMPARE(hijo<Segmentos>(panel, "pestanas")->actual(), static_cast<int>(esperada));
    }

    void nombresDePestanas_data() {
        QTest::addColumn<QList<bool>>("pendientes");
        QTest::addColumn<QList<Comentario::Tipo>>("comentarios");
        QTest::addColumn<QString>("archivos");
        QTest::addColumn<QString>("notas");
        using T = Comentario::Tipo;
        QTest::newRow("vacía") << QList<bool>{} << QList<T>{} << "Archivos"
                               << "Notas";
        QTest::newRow("dos abiertos, uno hecho; una aprobación")
            << QList<bool>{false, true, false} << QList<T>{T::aprobado} << "Archivos · 2"
            << "Notas · 1";
        QTest::newRow("todos hechos; de todo tipo")
            << QList<bool>{true, true}
            << QList<T>{T::comentario, T::cambio, T::aprobado, T::cambio, T::cambio} << "Archivos"
            << "Notas · 5";
    }
    void nombresDePestanas() {
        QFETCH(QList<bool>, pendientes);
        QFETCH(QList<Comentario::Tipo>, comentarios);
        QFETCH(QString, archivos);
        QFETCH(QString, notas);
        Escenario e;
        e.vaciar();
        Publicacion p{.titulo = "Uno"};
        for (bool h : pendientes)
            p.pendientes << Pendiente("x", h);
        p = e.agregar(p);
        Publicacion otra = e.agregar({.titulo = "Otra"});
        e.store->comentar("de otra tarjeta", Comentario::Tipo::comentario, otra.id);
        for (auto t : comentarios)
            e.store->comentar("c", t, p.id);
        // Resolved change requests count too.
        for (const auto& c : e.store->comentarios(p.id))
            if (c.tipo == Comentario::Tipo::cambio)
                e.store->resolver(c);
        QCOMPARE(Inspector::nombre(Inspector::Pestana::idea, p, *e.store), QString("Idea"));
        QCOMPARE(Inspector::nombre(Inspector::Pestana::texto, p, *e.store), QString("Texto"));
        QCOMPARE(Inspector::nombre(Inspector::Pestana::archivos, p, *e.store), archivos);
        QCOMPARE(Inspector::nombre(Inspector::Pestana::comentarios, p, *e.store), notas);
    }

    void reglasDeContenido_data() {
        QTest::addColumn<FormatoPub>("formato");
        QTest::addColumn<EstadoPub>("estado");
        QTest::addColumn<QString>("enlace");
        QTest::addColumn<QString>("laminas");
        QTest::addColumn<bool>("publicado");
        QTest::newRow("reel") << FormatoPub::reel << EstadoPub::idea << ""
                              << "Escenas" << false;
        QTest::newRow("video") << FormatoPub::video << EstadoPub::publicado << ""
                               << "Escenas" << true;
        QTest::newRow("carrusel") << FormatoPub::carrusel << EstadoPub::revision << "x"
                                  << "Láminas" << true;
        QTest::newRow("foto") << FormatoPub::foto << EstadoPub::programado << ""
                              << "Láminas" << false;
        QTest::newRow("historia") << FormatoPub::historia << EstadoPub::aprobado << ""
                                  << "Láminas" << false;
    }
    void reglasDeContenido() {
        QFETCH(FormatoPub, formato);
        QFETCH(EstadoPub, estado);
        QFETCH(QString, enlace);
        QFETCH(QString, laminas);
        QFETCH(bool, publicado);
        QCOMPARE(Inspector::tituloLaminas(formato), laminas);
        Publicacion p;
        p.estado = estado;
        p.enlacePublicado = enlace;
        QCOMPARE(Inspector::muestraPublicado(p), publicado);
    }

    // The rule follows the card until a tab is picked; its switch waits while the focus is in the tab.
    void pestanaSigueALaTarjeta() {
        Escenario e;
        e.vaciar();
        const Publicacion p = e.agregar({.titulo = "Uno"});
        Panel panel(*e.store, p.id);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.w.get()));
        QCOMPARE(panel->pestanaMostrada(), Inspector::Pestana::idea);

        e.store->comentar("cambia esto", Comentario::Tipo::cambio, p.id);
        asentar();
        QCOMPARE(panel->pestanaMostrada(), Inspector::Pestana::comentarios);
        QCOMPARE(hijo<Segmentos>(panel, "pestanas")->textos().at(3), QString("Notas · 1"));
        e.store->resolver(e.store->comentarios(p.id).first());
        asentar();
        QCOMPARE(panel->pestanaMostrada(), Inspector::Pestana::idea);

        // Typing in the request: a change request arriving does not take the editor away...
        auto* pedido = hijo<TextoCreciente>(panel.hijo<CampoLargo>("pedido"), "campoLargo");
        teclear(pedido, "Hola");
        e.store->comentar("otra", Comentario::Tipo::cambio, p.id);
        asentar();
        QCOMPARE(panel->pestanaMostrada(), Inspector::Pestana::idea);
        QCOMPARE(panel->pestanaVisible(), Inspector::Pestana::comentarios);
        teclear(pedido, "!");
        QCOMPARE(e.tarjeta(p.id).pedido, QString("Hola!"));
        // ...until the focus leaves it.
        hijo<TextoCreciente>(panel, "titulo")->setFocus();
        asentar();
        QCOMPARE(panel->pestanaMostrada(), Inspector::Pestana::comentarios);

        // A pick holds against the rule.
        panel.elegir(Inspector::Pestana::archivos);
        e.store->resolver(e.store->comentarios(p.id).last());
        e.store->comentar("más", Comentario::Tipo::cambio, p.id);
        asentar();
        QCOMPARE(panel->pestanaMostrada(), Inspector::Pestana::archivos);
        QVERIFY(panel.hijo<QWidget>("pestana_archivos"));
        QVERIFY(!panel.hijo<QWidget>("pestana_idea"));
    }

    // Title and toolbar: every keystroke reaches the store as typed; Escape and "Cerrar" clear the selection;
    // the card menu is built from the live card.
    void marcoYBarra() {
        Escenario e;
        e.vaciar();
        const Publicacion p = e.agregar({.titulo = "Uno"});
        e.store->setSeleccion(p.id);
        Panel panel(*e.store, p.id);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.w.get()));
        hijo<TextoCreciente>(panel, "titulo")->selectAll();
        QTest::keyClicks(hijo<TextoCreciente>(panel, "titulo"), "  Dos ");
        QCOMPARE(e.tarjeta(p.id).titulo, QString("  Dos "));
        // Return does not break a title.
        QTest::keyClick(hijo<TextoCreciente>(panel, "titulo"), Qt::Key_Return);
        QCOMPARE(e.tarjeta(p.id).titulo, QString("  Dos "));
        hijo<TextoCreciente>(panel, "titulo")->clear();
        QCOMPARE(e.tarjeta(p.id).titulo, QString());
        QCOMPARE(hijo<QPushButton>(panel, "cerrarInspector")->toolTip(), QString("Cerrar la tarjeta (Esc)"));

        Publicacion conFecha = e.tarjeta(p.id);
        conFecha.fechaSalida = QDateTime(QDate(2026, 3, 20), QTime(18, 0));
        e.store->editar(conFecha);
        std::unique_ptr<MenuPub> menu(panel->nuevoMenu());
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("quitarFecha")));
        QVERIFY(!menu->accionMover(EstadoPub::idea)->isEnabled());

        QTest::keyClick(panel->windowHandle(), Qt::Key_Escape);
        QCOMPARE(e.store->seleccion(), std::nullopt);
        e.store->setSeleccion(p.id);
        hijo<QPushButton>(panel, "cerrarInspector")->click();
        QCOMPARE(e.store->seleccion(), std::nullopt);
    }

    // A card of another project: "Mover a", "Aprobar" and "Redes" go by the card's own project.
    void tarjetaDeOtroProyecto() {
        Escenario e;
        const QString uno = e.vaciar("Uno");
        Publicacion ajena = e.agregar({.titulo = "Ajena", .estado = EstadoPub::revision});
        Publicacion vecina = e.agregar({.titulo = "Vecina", .estado = EstadoPub::aprobado, .orden = 7});
        Proyecto proyecto = *Principal_proyecto(*e.store, uno);
        proyecto.redes = {Red::youtube};
        e.store->guardarProyecto(proyecto);
        const QString dos = e.vaciar("Dos");
        e.agregar({.titulo = "Local", .estado = EstadoPub::aprobado, .orden = 50});
        QCOMPARE(*e.store->proyectoID(), dos);

        Panel panel(*e.store, ajena.id);
        std::unique_ptr<MenuPub> menu(panel->nuevoMenu());
        menu->accionMover(EstadoPub::aprobado)->trigger();
        QCOMPARE(e.tarjeta(ajena.id).estado, EstadoPub::aprobado);
        QCOMPARE(e.tarjeta(ajena.id).orden, std::optional<double>(8));
        QCOMPARE(DatosTarjeta::redesOfrecidas(e.tarjeta(ajena.id), *e.store),
                 (QList<Red>{Red::instagram, Red::youtube}));
        Q_UNUSED(vecina);
    }

    // ---- Data grid ----------------------------------------------------------------------------------------

    void resumen_data() {
        QTest::addColumn<FormatoPub>("formato");
        QTest::addColumn<QString>("redes");
        QTest::addColumn<bool>("entrega");
        QTest::addColumn<QString>("revisor");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("solo formato") << FormatoPub::carrusel << "" << false << ""
                                      << "· Carrusel";
        QTest::newRow("todo") << FormatoPub::reel << "facebook instagram" << true << "Bea Luna"
                              << "· Reel · FB IG · lista 5 mar · aprueba Bea";
        QTest::newRow("nombre vacío") << FormatoPub::foto << "x" << false << ""
                                      << "· Foto · X · aprueba ";
        QTest::newRow("espacios delante") << FormatoPub::video << "" << false << "   Ana  María"
                                          << "· Video · aprueba Ana";
        QTest::newRow("solo espacios") << FormatoPub::historia << "" << false << "   "
                                       << "· Historia · aprueba    ";
        QTest::newRow("tabulador es letra") << FormatoPub::foto << "" << false << "Ana\tMaría"
                                            << "· Foto · aprueba Ana\tMaría";
    }
    void resumen() {
        QFETCH(FormatoPub, formato);
        QFETCH(QString, redes);
        QFETCH(bool, entrega);
        QFETCH(QString, revisor);
        QFETCH(QString, esperado);
        Escenario e;
        e.vaciar();
        Publicacion p{.titulo = "Uno"};
        p.formato = formato;
        p.redes = ::redes(redes);
        if (entrega)
            p.entrega = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
        if (QTest::currentDataTag() != QByteArray("solo formato")) {
            e.store->ponerMiNombre(revisor);
            p.revisorID = e.store->yo();
        }
        QCOMPARE(DatosTarjeta::resumen(p, *e.store), esperado);
        // An id that names nobody gives no "aprueba".
        p.revisorID = "nadie";
        QVERIFY(!DatosTarjeta::resumen(p, *e.store).contains("aprueba"));
    }

    void redesOfrecidas_data() {
        QTest::addColumn<QString>("proyecto");
        QTest::addColumn<bool>("cargado");
        QTest::addColumn<QString>("tarjeta");
        QTest::addColumn<QString>("ofrecidas");
        QTest::newRow("solo instagram y la tarjeta con x") << "instagram" << true << "x"
                                                           << "instagram x";
        QTest::newRow("sin proyecto") << "" << false << "linkedin"
                                      << "instagram facebook tiktok linkedin";
        QTest::newRow("ninguna") << "" << true << ""
                                 << "";
        QTest::newRow("orden de las redes") << "whatsapp threads" << true << "facebook"
                                            << "facebook threads whatsapp";
    }
    void redesOfrecidas() {
        QFETCH(QString, proyecto);
        QFETCH(bool, cargado);
        QFETCH(QString, tarjeta);
        QFETCH(QString, ofrecidas);
        Escenario e;
        e.vaciar();
        Proyecto pr = *Principal_proyecto(*e.store, *e.store->proyectoID());
        pr.redes = redes(proyecto);
        e.store->guardarProyecto(pr);
        Publicacion p{.proyectoID = cargado ? pr.id : QStringLiteral("otro")};
        p.redes = redes(tarjeta);
        QCOMPARE(DatosTarjeta::redesOfrecidas(p, *e.store), redes(ofrecidas));
    }

    void fechasPropuestas_data() {
        QTest::addColumn<QDateTime>("ahora");
        QTest::addColumn<QDateTime>("salida");
        QTest::addColumn<QDateTime>("poner");
        QTest::addColumn<QDateTime>("entrega");
        const auto f = [](int d, int h, int m) { return QDateTime(QDate(2026, 3, d), QTime(h, m)); };
        QTest::newRow("a las 00:10") << f(10, 0, 10) << QDateTime() << f(11, 18, 0) << f(11, 0, 10);
        QTest::newRow("a las 23:50") << f(10, 23, 50) << f(20, 18, 0) << f(11, 18, 0) << f(19, 18, 0);
        // Mexico City keeps no daylight saving; the calendar still counts days, not hours.
        QTest::newRow("fin de mes") << f(31, 12, 0) << QDateTime()
                                    << QDateTime(QDate(2026, 4, 1), QTime(18, 0))
                                    << QDateTime(QDate(2026, 4, 1), QTime(12, 0));
    }
    void fechasPropuestas() {
        QFETCH(QDateTime, ahora);
        QFETCH(QDateTime, salida);
        QFETCH(QDateTime, poner);
        QFETCH(QDateTime, entrega);
        QCOMPARE(DatosTarjeta::fechaPropuesta(ahora), std::optional(poner));
        Publicacion p;
        if (salida.isValid())
            p.fechaSalida = salida;
        QCOMPARE(DatosTarjeta::entregaPropuesta(p, ahora), std::optional(entrega));
    }

    // The grid's controls write the live card; the state keeps the board order; the details group remembers
    // being open for every panel.
    void rejillaDeDatos() {
        Escenario e;
        e.vaciar();
        Proyecto pr = *Principal_proyecto(*e.store, *e.store->proyectoID());
        pr.redes = {Red::instagram, Red::facebook, Red::tiktok};
        pr.diasEntrega = 2;
        e.store->guardarProyecto(pr);
        const Publicacion p = e.agregar({.titulo = "Uno", .orden = 4});
        Panel panel(*e.store, p.id);
        DatosTarjeta* d = hijo<DatosTarjeta>(panel, "datos");

        hijo<QComboBox>(d, "estado")->setCurrentIndex(2);
        emit hijo<QComboBox>(d, "estado")->activated(2);
        QCOMPARE(e.tarjeta(p.id).estado, EstadoPub::editando);
        QCOMPARE(e.tarjeta(p.id).orden, std::optional<double>(4));

        QVERIFY(hijo<QPushButton>(d, "ponerFecha")->isVisible());
        hijo<QPushButton>(d, "ponerFecha")->click();
        asentar();
        QCOMPARE(e.tarjeta(p.id).fechaSalida, std::optional(QDateTime(QDate(2026, 3, 11), QTime(18, 0))));
        // The store fills the delivery date by the project's rule.
        QCOMPARE(e.tarjeta(p.id).entrega->date(), QDate(2026, 3, 9));
        QVERIFY(!hijo<QPushButton>(d, "ponerFecha")->isVisible() &&
                hijo<QDateTimeEdit>(d, "salida")->isVisible());
        hijo<QToolButton>(d, "quitarSalida")->click();
        asentar();
        QCOMPARE(e.tarjeta(p.id).fechaSalida, std::nullopt);
        QCOMPARE(e.tarjeta(p.id).entrega, std::nullopt);
        QCOMPARE(hijo<QToolButton>(d, "quitarSalida")->toolTip(), QString("Quitar fecha (a la bandeja)"));

        // Closed: the summary shows. Opening is remembered for the next panel.
        QVERIFY(!hijo<Desplegable>(d, "masDetalles")->abierto());
        QVERIFY(hijo<QLabel>(d, "resumen")->isVisible());
        // A summary longer than the column is cut with an ellipsis, not in the middle of a word.
        const Publicacion antes = e.tarjeta(p.id);
        Publicacion larga = antes;
        const auto redes = todos<Red>();
        larga.redes = QList<Red>(redes.begin(), redes.end());
        larga.entrega = QDateTime(QDate(2026, 3, 9), QTime(0, 0));
        e.store->editar(larga);
        panel.w->resize(340, 900);
        asentar();
        QLabel* resumen = hijo<QLabel>(d, "resumen");
        QVERIFY2(resumen->text().endsWith(QChar(0x2026)), qPrintable(resumen->text()));
        QVERIFY(resumen->fontMetrics().horizontalAdvance(resumen->text()) <= resumen->width());
        QCOMPARE(qobject_cast<LineaRecortada*>(resumen)->completo(),
                 DatosTarjeta::resumen(e.tarjeta(p.id), *e.store));
        e.store->editar(antes);
        panel.w->resize(380, 900);
        asentar();
        hijo<Desplegable>(d, "masDetalles")->alternar();
        asentar();
        QVERIFY(!hijo<QLabel>(d, "resumen")->isVisible());
        QCOMPARE(e.store->ajustes().value("inspector.detalles").toBool(), true);
        Panel otro(*e.store, p.id);
        QVERIFY(hijo<Desplegable>(hijo<DatosTarjeta>(otro, "datos"), "masDetalles")->abierto());

        // Networks: the row keeps the order of the networks, the card the order of the clicks.
        auto* fb = d->findChild<QPushButton*>("red_facebook");
        auto* ig = d->findChild<QPushButton*>("red_instagram");
        QVERIFY(ig->isChecked());
        ig->click();
        fb->click();
        ig->click();
        asentar();
        QCOMPARE(e.tarjeta(p.id).redes, (QList<Red>{Red::facebook, Red::instagram}));
        QCOMPARE(hijo<FilaODos>(d, "redes")->elementos().first()->objectName(), QString("red_instagram"));

        hijo<QPushButton>(d, "ponerEntrega")->click();
        asentar();
        QCOMPARE(e.tarjeta(p.id).entrega, std::optional(QDateTime(QDate(2026, 3, 11), QTime(10, 0))));
        hijo<QLineEdit>(d, "tema")->insert(" Música ");
        QCOMPARE(e.tarjeta(p.id).pilar, QString(" Música "));
        // A long text that comes from elsewhere shows its start, where a person reads from.
        Publicacion largo = e.tarjeta(p.id);
        largo.pilar = QString("Reflexión sobre el lanzamiento ").repeated(6);
        e.store->editar(largo);
        asentar();
        QCOMPARE(hijo<QLineEdit>(d, "tema")->text(), largo.pilar);
        QCOMPARE(hijo<QLineEdit>(d, "tema")->cursorPosition(), 0);

        // People: "Nadie" and everybody loaded; an unknown id marks nothing and stays.
        SelectorPersona* rev = hijo<SelectorPersona>(d, "revisor");
        QCOMPARE(rev->count(), static_cast<int>(e.store->datos().gente.size()) + 1);
        QCOMPARE(rev->itemText(0), QString("Nadie"));
        Publicacion c = e.tarjeta(p.id);
        c.revisorID = "desconocido";
        e.store->editar(c);
        asentar();
        QCOMPARE(rev->currentIndex(), -1);
        QCOMPARE(e.tarjeta(p.id).revisorID, std::optional<QString>("desconocido"));
        rev->setCurrentIndex(2);
        emit rev->activated(2);
        QCOMPARE(e.tarjeta(p.id).revisorID, std::optional(e.store->datos().gente[1].id));
        rev->setCurrentIndex(0);
        emit rev->activated(0);
        QCOMPARE(e.tarjeta(p.id).revisorID, std::nullopt);
    }

    void redesEnUnaODosFilas_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("primera");
        QTest::newRow("nueve") << 9 << 5;
        QTest::newRow("tres") << 3 << 2;
        QTest::newRow("dos") << 2 << 1;
    }
    void redesEnUnaODosFilas() {
        QFETCH(int, n);
        QFETCH(int, primera);
        FilaODos fila(4);
        QList<QWidget*> ws;
        for (int i = 0; i < n; ++i) {
            auto* b = new QPushButton(QStringLiteral("Canal de WhatsApp"));
            ws << b;
        }
        fila.setElementos(ws);
        fila.show();
        fila.resize(fila.sizeHint());
        QVERIFY(!fila.enDosFilas());
        fila.resize(fila.sizeHint().width() - 1, 100);
        QVERIFY(fila.enDosFilas());
        QCOMPARE(ws[primera - 1]->y(), 0);
        QVERIFY(ws[primera]->y() > 0);
        QCOMPARE(ws[primera]->x(), 0);
    }

    // Where two rows are still too wide, as many rows as it takes: nothing stands past the width.
    void redesEnMasFilas_data() {
        QTest::addColumn<int>("caben");
        QTest::addColumn<int>("filas");
        QTest::newRow("cuatro por fila") << 4 << 3;
        QTest::newRow("tres por fila") << 3 << 3;
        QTest::newRow("dos por fila") << 2 << 5;
        QTest::newRow("una por fila") << 1 << 9;
    }
    void redesEnMasFilas() {
        QFETCH(int, caben);
        QFETCH(int, filas);
        FilaODos fila(4);
        QList<QWidget*> ws;
        for (int i = 0; i < 9; ++i)
            ws << new QPushButton(QStringLiteral("Canal de WhatsApp"));
        fila.setElementos(ws);
        const int uno = ws[0]->sizeHint().width();
        QVERIFY(fila.minimumSizeHint().width() <= uno);
        const int ancho = caben * uno + (caben - 1) * 4;
        fila.show();
        fila.resize(ancho, fila.heightForWidth(ancho));
        QSet<int> alturas;
        for (QWidget* w : ws) {
            QVERIFY(w->geometry().right() < ancho);
            alturas << w->y();
        }
        QCOMPARE(alturas.size(), filas);
        QCOMPARE(fila.heightForWidth(ancho), filas * ws[0]->sizeHint().height() + (filas - 1) * 4);
        // The first rows hold the extra ones.
        QCOMPARE(ws[(9 + filas - 1) / filas - 1]->y(), 0);
    }

    // ---- Field editors --------------------------------------------------------------------------------

    void recortes_data() {
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QString>("agregado");
        QTest::newRow("espacios") << "  hola  "
                                  << "hola";
        QTest::newRow("NBSP, tab y U+3000")
            << QString::fromUtf16(u"\u00a0\thola mundo\u3000") << "hola mundo";
        QTest::newRow("saltos se quedan") << "\nhola\n "
                                          << "\nhola\n";
        QTest::newRow("solo blancos") << QString::fromUtf16(u" \t\u00a0") << "";
        QTest::newRow("vacío") << ""
                               << "";
    }
    void recortes() {
        QFETCH(QString, escrito);
        QFETCH(QString, agregado);
        const auto lista = ListaTextos::agregado({"a"}, escrito);
        const auto pendientes = Pendientes::agregado({}, escrito);
        if (agregado.isEmpty()) {
            QVERIFY(!lista && !pendientes);
            return;
        }
        QCOMPARE(*lista, (QStringList{"a", agregado}));
        QCOMPARE(pendientes->last().texto, agregado);
        QVERIFY(!pendientes->last().hecho);
    }

    // The text tab: caption, hooks, hashtags and slides write the live card; refused additions keep the text.
    void pestanaTexto() {
        Escenario e;
        e.vaciar();
        Publicacion base{.titulo = "Uno"};
        base.estado = EstadoPub::revision;
        base.formato = FormatoPub::reel;
        base.laminas = {Lamina("uno"), Lamina("dos"), Lamina("tres")};
        const Publicacion p = e.agregar(base);
        Panel panel(*e.store, p.id);
        QCOMPARE(panel->pestanaMostrada(), Inspector::Pestana::texto);
        QCOMPARE(panel.hijo<QLabel>("tituloSeccion") != nullptr, true);

        auto* caption = hijo<TextoCreciente>(panel.hijo<CampoLargo>("caption"), "campoLargo");
        QCOMPARE(caption->placeholderText(), QString("Caption"));
        // Three lines at least, twelve at most.
        QCOMPARE(caption->height(), caption->alturaDeLineas(3));
        teclear(caption, " Hola ");
        QCOMPARE(e.tarjeta(p.id).texto, QString(" Hola "));
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(caption, Qt::Key_Return);
        QCOMPARE(caption->height(), caption->alturaDeLineas(12));

        auto* lineas = panel.hijo<ListaTextos>("primerasLineas");
        QTest::keyClicks(hijo<QLineEdit>(lineas, "nuevoTexto"), "  gancho  ");
        QTest::keyClick(hijo<QLineEdit>(lineas, "nuevoTexto"), Qt::Key_Return);
        QTest::keyClicks(hijo<QLineEdit>(lineas, "nuevoTexto"), "gancho");
        QTest::keyClick(hijo<QLineEdit>(lineas, "nuevoTexto"), Qt::Key_Return);
        hijo<QLineEdit>(lineas, "nuevoTexto")->insert("\t ");
        QTest::keyClick(hijo<QLineEdit>(lineas, "nuevoTexto"), Qt::Key_Return);
        QCOMPARE(e.tarjeta(p.id).primerasLineas, (QStringList{"gancho", "gancho"}));
        QCOMPARE(hijo<QLineEdit>(lineas, "nuevoTexto")->text(), QString("\t "));
        lineas->campoFila(1)->clear();
        QCOMPARE(e.tarjeta(p.id).primerasLineas, (QStringList{"gancho", ""}));
        lineas->quitarFila(0)->click();
        QCOMPARE(e.tarjeta(p.id).primerasLineas, (QStringList{""}));

        QTest::keyClicks(panel.hijo<QLineEdit>("hashtags"), "#uno ");
        QCOMPARE(e.tarjeta(p.id).hashtags, QString("#uno "));

        auto* seccion = panel.hijo<QWidget>("seccionLaminas");
        QCOMPARE(seccion->findChild<QLabel*>("tituloSeccion")->text(), QString("Escenas"));
        auto* laminas = panel.hijo<Laminas>("laminas");
        QCOMPARE(laminas->numeroFila(2)->text(), QString("3"));
        laminas->quitarFila(1)->click();
        asentar();
        QCOMPARE(laminas->filas(), 2);
        QCOMPARE(laminas->numeroFila(1)->text(), QString("2"));
        QCOMPARE(e.tarjeta(p.id).laminas.at(1).texto, QString("tres"));
        hijo<QPushButton>(laminas, "agregarLamina")->click();
        hijo<QPushButton>(laminas, "agregarLamina")->click();
        const auto ls = e.tarjeta(p.id).laminas;
        QCOMPARE(ls.size(), 4);
        QVERIFY(ls[2].id != ls[3].id && ls[3].texto.isEmpty());
        teclear(laminas->campoFila(3), " cuatro ");
        QCOMPARE(e.tarjeta(p.id).laminas.at(3).texto, QString(" cuatro "));

        Publicacion c = e.tarjeta(p.id);
        c.formato = FormatoPub::foto;
        e.store->editar(c);
        asentar();
        QCOMPARE(seccion->findChild<QLabel*>("tituloSeccion")->text(), QString("Láminas"));
        capturar(panel.w.get(), "inspector-texto");

        // Switching tabs drops what was typed but not added.
        QTest::keyClicks(hijo<QLineEdit>(panel.hijo<ListaTextos>("primerasLineas"), "nuevoTexto"),
                         "a medias");
        panel.elegir(Inspector::Pestana::idea);
        panel.elegir(Inspector::Pestana::texto);
        asentar();
        QCOMPARE(hijo<QLineEdit>(panel.hijo<ListaTextos>("primerasLineas"), "nuevoTexto")->text(), QString());
    }

    // A slide's number stands on the baseline of its text's first line, also when the text wraps.
    void numerosDeLaminasEnLaLineaBase() {
        QList<Lamina> lista{Lamina("HOLA"),
                            Lamina("UNO DOS TRES CUATRO CINCO SEIS SIETE OCHO NUEVE DIEZ ONCE")};
        Laminas laminas({[&] { return lista; }, [&](const QList<Lamina>& v) { lista = v; }});
        laminas.resize(220, laminas.heightForWidth(220) > 0 ? laminas.heightForWidth(220)
                                                            : laminas.sizeHint().height());
        laminas.show();
        asentar();
        // The lowest row of ink in a part of the editor's picture: a capital's or a digit's baseline (neither
        // has a descender).
        capturar(&laminas, "laminas-numeros");
        const QImage foto = laminas.grab().toImage();
        const QColor fondo = foto.pixelColor(laminas.width() - 2, laminas.height() - 2);
        const auto base = [&](const QRect& zona) {
            int ultima = -1;
            for (int y = zona.top(); y <= zona.bottom(); ++y)
                for (int x = zona.left(); x <= zona.right(); ++x)
                    if (qAbs(qGray(foto.pixel(x, y)) - qGray(fondo.rgb())) > 60)
                        ultima = y;
            return ultima;
        };
        for (int fila = 0; fila < 2; ++fila) {
            auto* campo = qobject_cast<QTextEdit*>(laminas.campoFila(fila));
            QLabel* numero = laminas.numeroFila(fila);
            // Only the field's first line counts.
            const QRect linea = campo->cursorRect(QTextCursor(campo->document()));
            const QPoint arriba = campo->viewport()->mapTo(&laminas, QPoint(0, 0));
            const QRect primera(arriba.x(), arriba.y(), campo->viewport()->width(), linea.bottom() + 1);
            const QRect enNumero(numero->mapTo(&laminas, QPoint(0, 0)), numero->size());
            const int bNumero = base(enNumero), bTexto = base(primera);
            QVERIFY2(bNumero > 0 && qAbs(bNumero - bTexto) <= 1,
                     qPrintable(QStringLiteral("fila %1: %2 / %3 en %4,%5 %6x%7")
                                    .arg(fila)
                                    .arg(bNumero)
                                    .arg(bTexto)
                                    .arg(primera.x())
                                    .arg(primera.y())
                                    .arg(primera.width())
                                    .arg(primera.height())));
        }
        capturar(&laminas, "laminas-numeros");
    }

    // ---- Links and to-dos -----------------------------------------------------------------------------

    void direcciones_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("boton");
        QTest::addColumn<bool>("enlace");
        QTest::addColumn<QString>("abierta");
        QTest::newRow("https") << "https://ejemplo.com/a" << true << true << "https://ejemplo.com/a";
        QTest::newRow("http") << "http://ejemplo.com" << true << true << "http://ejemplo.com";
        // Without a scheme a list row is still a link, opened as https; the field's button needs the scheme.
        QTest::newRow("sin esquema") << "ejemplo.com" << false << true << "https://ejemplo.com";
        QTest::newRow("sin esquema con ruta")
            << "httpbin.org/get" << false << true << "https://httpbin.org/get";
        QTest::newRow("vacía") << "" << false << false << "";
        // Other schemes are shown, never opened.
        QTest::newRow("mailto") << "mailto:ana@ejemplo.com" << false << false << "";
        QTest::newRow("file") << "file:///etc/passwd" << false << false << "";
        QTest::newRow("httpx") << "httpx://ejemplo.com" << false << false << "";
        QTest::newRow("esquema propio") << "varoviriraroz://auth" << false << false << "";
        QTest::newRow("https sin host") << "https:/solo/ruta" << false << false << "";
        QTest::newRow("mayúsculas") << "HTTPS://ejemplo.com" << false << true << "https://ejemplo.com";
        QTest::newRow("espacio delante") << " https://ejemplo.com" << false << true << "https://ejemplo.com";
        QTest::newRow("no se analiza") << "https://ejem plo.com" << false << false << "";
    }
    void direcciones() {
        QFETCH(QString, url);
        QFETCH(bool, boton);
        QFETCH(bool, enlace);
        QFETCH(QString, abierta);
        QStringList abiertas;
        Enlaces::fijarAbridor([&](const QUrl& u) {
            abiertas << u.toString();
            return true;
        });
        QString valor = url;
        FilaEnlace fila("Diseño (Canva)", {[&] { return valor; }, [&](const QString& v) { valor = v; }});
        fila.show();
        QCOMPARE(hijo<QToolButton>(&fila, "abrirEnlace")->isVisible(), boton);
        QCOMPARE(FilaEnlace::abrible(url), boton);
        if (boton) {
            hijo<QToolButton>(&fila, "abrirEnlace")->click();
            QCOMPARE(abiertas, QStringList{abierta});
        }

        abiertas.clear();
        QList<Enlace> lista{Enlace("Título <b>x</b>", url)};
        ListaEnlaces enlaces("Enlaces", {[&] { return lista; }, [&](const QList<Enlace>& v) { lista = v; }},
                             "link");
        QLabel* etiqueta = enlaces.etiquetaFila(0);
        QCOMPARE(ListaEnlaces::etiqueta(lista[0]).enlace, enlace);
        QCOMPARE(etiqueta->textFormat(), enlace ? Qt::RichText : Qt::PlainText);
        // The title is shown as written, never read as markup.
        if (enlace)
            QVERIFY(etiqueta->text().contains("&lt;b&gt;"));
        else
            QCOMPARE(etiqueta->text(), QString("Título <b>x</b>"));
        emit etiqueta->linkActivated("#");
        QCOMPARE(abiertas, enlace ? QStringList{abierta} : QStringList{});

        // Without a name the row shows the address itself, as a link or as text.
        lista = {Enlace("", url)};
        enlaces.refrescar();
        QCOMPARE(qobject_cast<LineaRecortada*>(enlaces.etiquetaFila(0))->completo(), url);
        QCOMPARE(enlaces.etiquetaFila(0)->textFormat(), enlace ? Qt::RichText : Qt::PlainText);
    }

    // A long name is cut with an ellipsis at the row's own width, whatever the inspector's width.
    void enlacesSeCortanAlAnchoDeLaFila_data() {
        QTest::addColumn<int>("ancho");
        QTest::newRow("angosto") << 240;
        QTest::newRow("ancho") << 520;
    }
    void enlacesSeCortanAlAnchoDeLaFila() {
        QFETCH(int, ancho);
        const QString largo =
            QStringLiteral("Carpeta compartida con todas las tomas crudas del rodaje de marzo, "
                           "las de abril y las fotos de producto para el catálogo de otoño");
        QList<Enlace> lista{Enlace(largo, "https://ejemplo.com")};
        ListaEnlaces enlaces("Enlaces", {[&] { return lista; }, [&](const QList<Enlace>& v) { lista = v; }},
                             "link");
        enlaces.resize(ancho, 200);
        enlaces.show();
        asentar();
        QLabel* etiqueta = enlaces.etiquetaFila(0);
        QTextDocument doc;
        doc.setHtml(etiqueta->text());
        const QString visto = doc.toPlainText();
        QVERIFY2(visto.endsWith(QChar(0x2026)), qPrintable(visto));
        QVERIFY(etiqueta->fontMetrics().horizontalAdvance(visto) <= etiqueta->width());
        // The row's width is used, not a fixed part of it.
        QVERIFY(etiqueta->fontMetrics().horizontalAdvance(visto) > etiqueta->width() - 40);
    }

    void agregarEnlace_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("guardada");
        QTest::newRow("dominio") << "Guía"
                                 << "ejemplo.com"
                                 << "Guía"
                                 << "https://ejemplo.com";
        QTest::newRow("https con espacios")
            << "  Drive\t" << QString::fromUtf16(u"\u00a0https://a.com/x ") << "Drive"
            << "https://a.com/x";
        QTest::newRow("empieza con http") << ""
                                          << "httpejemplo.com"
                                          << ""
                                          << "httpejemplo.com";
        QTest::newRow("esquema en mayúsculas") << ""
                                               << "HTTP://a.com"
                                               << ""
                                               << "https://HTTP://a.com";
        QTest::newRow("sin punto") << "Algo"
                                   << "palabra"
                                   << ""
                                   << "";
    }
    void agregarEnlace() {
        QFETCH(QString, nombre);
        QFETCH(QString, url);
        QFETCH(QString, titulo);
        QFETCH(QString, guardada);
        QList<Enlace> lista{Enlace("Primero", "https://uno.com")};
        ListaEnlaces enlaces("Enlaces", {[&] { return lista; }, [&](const QList<Enlace>& v) { lista = v; }},
                             "link");
        hijo<QLineEdit>(&enlaces, "nombreEnlace")->insert(nombre);
        hijo<QLineEdit>(&enlaces, "urlEnlace")->insert(url);
        QCOMPARE(hijo<QPushButton>(&enlaces, "agregarEnlace")->isEnabled(), !guardada.isEmpty());
        QTest::keyClick(hijo<QLineEdit>(&enlaces, "urlEnlace"), Qt::Key_Return);
        if (guardada.isEmpty()) {
            QCOMPARE(lista.size(), 1);
            QCOMPARE(hijo<QLineEdit>(&enlaces, "nombreEnlace")->text(), nombre);
            QCOMPARE(hijo<QLineEdit>(&enlaces, "urlEnlace")->text(), url);
            return;
        }
        QCOMPARE(lista.size(), 2);
        QCOMPARE(lista.last().titulo, titulo);
        QCOMPARE(lista.last().url, guardada);
        QVERIFY(hijo<QLineEdit>(&enlaces, "nombreEnlace")->text().isEmpty() &&
                hijo<QLineEdit>(&enlaces, "urlEnlace")->text().isEmpty());
        QCOMPARE(enlaces.filas(), 2);
        if (titulo.isEmpty() && ListaEnlaces::etiqueta(lista.last()).enlace)
            QVERIFY(enlaces.etiquetaFila(1)->text().contains(guardada.left(10)));
        enlaces.quitarFila(0)->click();
        QCOMPARE(lista.size(), 1);
        QCOMPARE(lista.first().url, guardada);
    }

    void pestanaArchivos() {
        Escenario e;
        e.vaciar();
        Publicacion base{.titulo = "Uno"};
        base.estado = EstadoPub::publicado;
        base.enlaceDiseno = "https://canva.com/d/1";
        base.enlaces = {Enlace("Referencia", "https://ejemplo.com"), Enlace("", "https://sin-titulo.com")};
        base.archivos = {Enlace("Crudo", "no es una dirección")};
        base.pendientes = {Pendiente("uno", false), Pendiente("dos", true), Pendiente("tres", false)};
        const Publicacion p = e.agregar(base);
        Panel panel(*e.store, p.id);
        panel.elegir(Inspector::Pestana::archivos);
        QVERIFY(panel.hijo<FilaEnlace>("publicado")->isVisible());
        QCOMPARE(hijo<Segmentos>(panel, "pestanas")->textos().at(2), QString("Archivos · 2"));
        auto* pend = panel.hijo<Pendientes>("pendientes");
        QVERIFY(pend->campoFila(1)->font().strikeOut());
        QVERIFY(!pend->campoFila(0)->font().strikeOut());
        capturar(panel.w.get(), "inspector-archivos");

        QTest::keyClicks(hijo<QLineEdit>(pend, "nuevoPendiente"), "  cuatro ");
        QTest::keyClick(hijo<QLineEdit>(pend, "nuevoPendiente"), Qt::Key_Return);
        QTest::keyClicks(hijo<QLineEdit>(pend, "nuevoPendiente"), "   ");
        QTest::keyClick(hijo<QLineEdit>(pend, "nuevoPendiente"), Qt::Key_Return);
        QCOMPARE(hijo<QLineEdit>(pend, "nuevoPendiente")->text(), QString("   "));
        QCOMPARE(e.tarjeta(p.id).pendientes.last().texto, QString("cuatro"));
        pend->casillaFila(0)->click();
        asentar();
        QVERIFY(e.tarjeta(p.id).pendientes.first().hecho);
        QVERIFY(pend->campoFila(0)->font().strikeOut());
        QCOMPARE(hijo<Segmentos>(panel, "pestanas")->textos().at(2), QString("Archivos · 2"));
        pend->quitarFila(1)->click();
        QStringList textos;
        for (const auto& x : e.tarjeta(p.id).pendientes)
            textos << x.texto;
        QCOMPARE(textos, (QStringList{"uno", "tres", "cuatro"}));
        pend->campoFila(0)->end(false);
        QTest::keyClicks(pend->campoFila(0), "!");
        QCOMPARE(e.tarjeta(p.id).pendientes.first().texto, QString("uno!"));

        Publicacion c = e.tarjeta(p.id);
        c.estado = EstadoPub::programado;
        c.enlacePublicado.clear();
        e.store->editar(c);
        asentar();
        QVERIFY(!panel.hijo<FilaEnlace>("publicado")->isVisible());
    }

    // ---- Comments -----------------------------------------------------------------------------------------

    void marcas_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("resuelto");
        QTest::addColumn<QString>("marca");
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("tachado");
        QTest::addColumn<QString>("boton");
        QTest::newRow("comentario") << 0 << false << "" << -1 << false << "";
        QTest::newRow("comentario resuelto") << 0 << true << "" << -1 << false << "";
        QTest::newRow("cambio pedido") << 1 << false << "Cambio pedido" << int(Apariencia::Color::naranja)
                                       << false << "Marcar como hecho";
        QTest::newRow("cambio hecho")
            << 1 << true << "Cambio hecho" << int(Apariencia::Color::verde) << true << "Volver a abrir";
        QTest::newRow("aprobado") << 2 << false << "Aprobó" << int(Apariencia::Color::verde) << false << "";
    }
    void marcas() {
        QFETCH(int, tipo);
        QFETCH(bool, resuelto);
        QFETCH(QString, marca);
        QFETCH(int, color);
        QFETCH(bool, tachado);
        QFETCH(QString, boton);
        const Comentario c = entrada("p", Comentario::Tipo(tipo), resuelto);
        const auto m = Conversacion::marca(c);
        QCOMPARE(m ? m->texto : QString(), marca);
        QCOMPARE(m ? int(m->color) : -1, color);
        QCOMPARE(Conversacion::tachado(c), tachado);
        QCOMPARE(Conversacion::tituloResolver(c).value_or(QString()), boton);
    }

    void conversacion() {
        Escenario e;
        e.vaciar();
        Publicacion base{.titulo = "Uno"};
        base.estado = EstadoPub::revision;
        const Publicacion p = e.agregar(base);
        const QString yo = e.store->yo();
        const QString otro = e.store->datos().gente.at(1).id;
        Panel panel(*e.store, p.id);
        panel.elegir(Inspector::Pestana::comentarios);
        auto* conv = panel.hijo<Conversacion>("conversacion");
        QCOMPARE(conv->filas(), 0);
        QCOMPARE(hijo<TextoCreciente>(conv, "textoComentario")->placeholderText(),
                 QString("Escribe un comentario"));

        // Blanks only: disabled; line breaks only: enabled, but nothing is sent.
        QTest::keyClicks(hijo<TextoCreciente>(conv, "textoComentario"), "  \t");
        QVERIFY(!hijo<QPushButton>(conv, "enviarComentario")->isEnabled());
        hijo<TextoCreciente>(conv, "textoComentario")->setPlainText("\n\n");
        QVERIFY(hijo<QPushButton>(conv, "enviarComentario")->isEnabled());
        hijo<QPushButton>(conv, "enviarComentario")->click();
        QCOMPARE(e.store->comentarios(p.id).size(), 0);
        QCOMPARE(hijo<TextoCreciente>(conv, "textoComentario")->texto(), QString("\n\n"));

        hijo<Segmentos>(conv, "tipoComentario")->segmento(1)->click();
        QCOMPARE(hijo<TextoCreciente>(conv, "textoComentario")->placeholderText(),
                 QString("¿Qué hay que cambiar?"));
        hijo<TextoCreciente>(conv, "textoComentario")->setPlainText(" \n cambia el gancho\n ");
        // Shift+Return breaks the line; Return sends.
        hijo<TextoCreciente>(conv, "textoComentario")->moveCursor(QTextCursor::End);
        QTest::keyClick(hijo<TextoCreciente>(conv, "textoComentario"), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(e.store->comentarios(p.id).size(), 0);
        QTest::keyClick(hijo<TextoCreciente>(conv, "textoComentario"), Qt::Key_Return);
        QCOMPARE(e.store->comentarios(p.id).size(), 1);
        const Comentario c = e.store->comentarios(p.id).first();
        QCOMPARE(c.texto, QString("cambia el gancho"));
        QCOMPARE(c.tipo, Comentario::Tipo::cambio);
        QCOMPARE(c.autorID, std::optional(yo));
        QVERIFY(hijo<TextoCreciente>(conv, "textoComentario")->texto().isEmpty());
        QCOMPARE(conv->tipo(), Comentario::Tipo::comentario);
        QCOMPARE(hijo<Segmentos>(conv, "tipoComentario")->actual(), 0);
        asentar();

        // Entries of others, of the model and of nobody loaded.
        e.store->comentar("mío", Comentario::Tipo::comentario, p.id);
        asentar();
        QCOMPARE(conv->filas(), 2);
        auto* fila = conv->fila(0);
        QCOMPARE(hijo<LineaRecortada>(fila, "autor")->completo(), e.store->persona(yo)->nombre);
        QCOMPARE(hijo<QLabel>(fila, "fecha")->text(), QString("ahora"));
        QCOMPARE(hijo<Insignia>(fila, "insignia")->texto(), QString("Cambio pedido"));
        QVERIFY(hijo<QPushButton>(fila, "resolver")->isVisible());
        QCOMPARE(
            Conversacion::autor(entrada(p.id, Comentario::Tipo::comentario, false, std::nullopt), *e.store),
            QString("Claude"));
        QCOMPARE(
            Conversacion::autor(entrada(p.id, Comentario::Tipo::comentario, false, "fantasma"), *e.store),
            QString("Alguien"));
        QCOMPARE(Conversacion::autor(entrada(p.id, Comentario::Tipo::comentario, false, otro), *e.store),
                 e.store->persona(otro)->nombre);
        QVERIFY(
            !Conversacion::puedeBorrar(entrada(p.id, Comentario::Tipo::comentario, false, std::nullopt), ""));
        QVERIFY(!Conversacion::puedeBorrar(entrada(p.id, Comentario::Tipo::comentario, false, otro), yo));

        // Resolve: a double click lands twice before the refresh, and counts once.
        hijo<QPushButton>(fila, "resolver")->click();
        hijo<QPushButton>(fila, "resolver")->click();
        QVERIFY(e.store->comentarios(p.id).first().resuelto);
        asentar();
        QCOMPARE(hijo<Insignia>(fila, "insignia")->texto(), QString("Cambio hecho"));
        QVERIFY(hijo<QLabel>(fila, "texto")->font().strikeOut());
        QCOMPARE(hijo<QPushButton>(fila, "resolver")->text(), QString("Volver a abrir"));
        hijo<QPushButton>(fila, "resolver")->click();
        asentar();
        QVERIFY(!e.store->comentarios(p.id).first().resuelto);

        // Approve: one entry and the card last in the approved column, once even for a double click.
        QVERIFY(hijo<QPushButton>(conv, "aprobar")->isVisible());
        hijo<QPushButton>(conv, "aprobar")->click();
        hijo<QPushButton>(conv, "aprobar")->click();
        QCOMPARE(e.tarjeta(p.id).estado, EstadoPub::aprobado);
        QCOMPARE(e.store->comentarios(p.id).size(), 3);
        QCOMPARE(e.store->comentarios(p.id).last().texto, QString("Aprobado"));
        asentar();
        QVERIFY(!hijo<QPushButton>(conv, "aprobar")->isVisible());
        QVERIFY(!hijo<QLabel>(conv->fila(2), "texto")->isVisible());
        QVERIFY(!hijo<Insignia>(conv->fila(2), "insignia")->conCapsula());
        capturar(panel.w.get(), "inspector-notas");

        // One's own entries can be deleted from their menu, at once.
        // The menu belongs to its row, which may go once the entry is gone.
        QMenu* menu = conv->fila(1)->menuContextual();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString("Borrar comentario"));
        menu->actions().first()->trigger();
        delete menu;
        QCOMPARE(e.store->comentarios(p.id).size(), 2);
        asentar();
        QCOMPARE(conv->filas(), 2);
    }

    // ---- Review -------------------------------------------------------------------------------------------

    void veredictos_data() {
        QTest::addColumn<QString>("veredicto");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("color");
        QTest::newRow("lista") << "lista"
                               << "Lista" << int(Apariencia::Color::verde);
        QTest::newRow("replantear") << "replantear"
                                    << "Replantear" << int(Apariencia::Color::rojo);
        QTest::newRow("ajustar") << "ajustar"
                                 << "Ajustar" << int(Apariencia::Color::naranja);
        QTest::newRow("vacío") << ""
                               << "Ajustar" << int(Apariencia::Color::naranja);
        QTest::newRow("Lista con mayúscula") << "Lista"
                                             << "Ajustar" << int(Apariencia::Color::naranja);
    }
    void veredictos() {
        QFETCH(QString, veredicto);
        QFETCH(QString, texto);
        QFETCH(int, color);
        QCOMPARE(RevisionTarjeta::veredicto(veredicto).texto, texto);
        QCOMPARE(int(RevisionTarjeta::veredicto(veredicto).color), color);
    }

    void lineasDePropuesta() {
        RevisionClaude::Propuesta p{.titulo = "",
                                    .formato = "x",
                                    .pilar = "",
                                    .pedido = "",
                                    .primeras_lineas = {"a"},
                                    .laminas = {"uno", "dos", "tres"},
                                    .texto = ""};
        QCOMPARE(RevisionTarjeta::lineasPropuesta(p),
                 (QStringList{"", QString::fromUtf16(u"\u201ca\u201d"), "1. uno", "2. dos", "3. tres"}));
    }

    // The demo store answers after one second of its clock.
    void revision() {
        Escenario e;
        e.vaciar();
        const Publicacion p = e.agregar({.titulo = "Uno", .pedido = "Algo"});
        Panel panel(*e.store, p.id);
        auto* rev = panel.hijo<RevisionTarjeta>("revisionTarjeta");
        QVERIFY(panel.hijo<QLabel>("avisoRevision"));
        QCOMPARE(hijo<QPushButton>(rev, "revisar")->text(), QString("Revisar con Claude"));
        QVERIFY(!hijo<QWidget>(rev, "revisando")->isVisible());
        capturar(panel.w.get(), "inspector-idea");

        hijo<QPushButton>(rev, "revisar")->click();
        hijo<QPushButton>(rev, "revisar")->click();
        asentar();
        QCOMPARE(e.store->pensando(), QSet<QString>{p.id});
        QVERIFY(!hijo<QPushButton>(rev, "revisar")->isEnabled());
        QVERIFY(hijo<QWidget>(rev, "revisando")->isVisible());
        e.reloj.avanzar(std::chrono::milliseconds(1000));
        asentar();
        QVERIFY(e.store->pensando().isEmpty());
        QVERIFY(e.tarjeta(p.id).revisionClaude);
        QCOMPARE(hijo<QPushButton>(rev, "revisar")->text(), QString("Revisar otra vez"));
        QVERIFY(hijo<QPushButton>(rev, "revisar")->isEnabled());
        QVERIFY(!hijo<Desplegable>(rev, "versionPropuesta")->abierto());
        QCOMPARE(qobject_cast<QLabel*>(rev->findChild<QLabel*>("resumenRevision"))->textFormat(),
                 Qt::PlainText);
        capturar(panel.w.get(), "inspector-revision");
        hijo<Desplegable>(rev, "versionPropuesta")->alternar();
        asentar();
        capturar(panel.w.get(), "inspector-propuesta");

        const RevisionClaude r = *e.tarjeta(p.id).revisionClaude;
        hijo<QPushButton>(rev, "usarPropuesta")->click();
        asentar();
        const Publicacion usada = e.tarjeta(p.id);
        QCOMPARE(usada.titulo, r.propuesta.titulo.isEmpty() ? QString("Uno") : r.propuesta.titulo);
        QCOMPARE(usada.revisionClaude, std::optional(r));
        QCOMPARE(hijo<TextoCreciente>(panel, "titulo")->texto(), usada.titulo);
        // A new review leaves the unfolded proposal as it was.
        hijo<QPushButton>(rev, "revisar")->click();
        e.reloj.avanzar(std::chrono::milliseconds(1000));
        asentar();
        QVERIFY(hijo<Desplegable>(rev, "versionPropuesta")->abierto());
    }

    // The grid open and closed, and every badge, for people to look at.
    void capturas() {
        Escenario e;
        e.vaciar();
        Publicacion base{.titulo = "Lanzamiento del nuevo sabor de temporada"};
        base.estado = EstadoPub::editando;
        base.formato = FormatoPub::reel;
        base.redes = {Red::instagram, Red::tiktok};
        base.fechaSalida = QDateTime(QDate(2026, 3, 14), QTime(18, 0));
        base.entrega = QDateTime(QDate(2026, 3, 12), QTime(12, 0));
        base.revisorID = e.store->datos().gente.first().id;
        base.pendientes = {Pendiente("Grabar toma", true), Pendiente("Música", false)};
        const Publicacion p = e.agregar(base);
        e.store->comentar("¿Podemos cambiar la música?", Comentario::Tipo::cambio, p.id);
        e.store->comentar("Ya quedó", Comentario::Tipo::cambio, p.id);
        e.store->resolver(e.store->comentarios(p.id).last());
        e.store->comentar("Me gusta", Comentario::Tipo::comentario, p.id);
        e.store->comentar("Aprobado", Comentario::Tipo::aprobado, p.id);
        Panel cerrada(*e.store, p.id);
        capturar(cerrada.w.get(), "inspector-datos-cerrados");
        hijo<Desplegable>(hijo<DatosTarjeta>(cerrada, "datos"), "masDetalles")->alternar();
        Panel abierta(*e.store, p.id);
        capturar(abierta.w.get(), "inspector-datos-abiertos");
        abierta.elegir(Inspector::Pestana::comentarios);
        capturar(abierta.w.get(), "inspector-insignias");
        QCOMPARE(abierta->pestanaMostrada(), Inspector::Pestana::comentarios);
    }

private:
    static std::optional<Proyecto> Principal_proyecto(const Store& s, const QString& id) {
        for (const auto& p : s.datos().proyectos)
            if (p.id == id)
                return p;
        return std::nullopt;
    }
};

QTEST_MAIN(PruebaInspector)
#include "PruebaInspector.moc"
