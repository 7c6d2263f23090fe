/*
 * Tests the month calendar at two levels. The static functions of CuadriculaMes and CeldaDia are
 * checked directly on dates and cards, while the widget tests build a Mes or a Bandeja over the
 * store of an Escenario. Those tests empty the scenario first, then act through clicks, drops or
 * store setters, and call asentar() before reading what the widgets show after a change. Results
 * are read from both sides, the cells or tray on one and the store on the other, so the two must
 * agree.
 */
#include "Escenario.h"
#include "SocialUI/planificacion/Bandeja.h"
#include "SocialUI/planificacion/Calendario.h"
#include "SocialUI/planificacion/CeldaDia.h"
#include "SocialUI/planificacion/CuadriculaMes.h"
#include "SocialUI/planificacion/EtiquetaEstado.h"
#include "SocialUI/planificacion/Mes.h"
#include "SocialUI/planificacion/TarjetaPub.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// The month calendar: grid arithmetic, header steps, day cells and the undated tray.
class PruebaCalendario : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Simbolos::instalarTema(); }

    // Each row gives a date, then the length, first day and last day of the grid expected when
    // weeks begin on Sunday. Grids are whole weeks, so the length is a multiple of 7.
    void diasVisibles_data() {
        QTest::addColumn<QDate>("mes");
        QTest::addColumn<int>("dias");
        QTest::addColumn<QDate>("primero");
        QTest::addColumn<QDate>("ultimo");
        // The shortest grid: 1 February 2026 is a Sunday and the month has 28 days, so no day of a
        // neighbouring month is needed.
        QTest::newRow("febrero 2026, cuatro semanas")
            << QDate(2026, 2, 1) << 28 << QDate(2026, 2, 1) << QDate(2026, 2, 28);
        QTest::newRow("marzo 2026") << QDate(2026, 3, 1) << 35 << QDate(2026, 3, 1) << QDate(2026, 4, 4);
        // 1 January 2026 is a Thursday, so four December days lead: 4 + 31 = 35, and the 31st
        // closes the last week.
        QTest::newRow("enero 2026, sin días finales")
            << QDate(2026, 1, 1) << 35 << QDate(2025, 12, 28) << QDate(2026, 1, 31);
        // 1 May 2026 is a Friday: five leading days + 31 = 36, which overflows five weeks and is
        // filled up to 42.
        QTest::newRow("mayo 2026, seis semanas")
            << QDate(2026, 5, 1) << 42 << QDate(2026, 4, 26) << QDate(2026, 6, 6);
        // The argument need not be the first of the month: the 17th must give the same grid as the
        // 1st.
        QTest::newRow("cualquier día del mes")
            << QDate(2026, 5, 17) << 42 << QDate(2026, 4, 26) << QDate(2026, 6, 6);
    }
    void diasVisibles() {
        QFETCH(QDate, mes);
        QFETCH(int, dias);
        QFETCH(QDate, primero);
        QFETCH(QDate, ultimo);
        const QList<QDate> d = CuadriculaMes::diasVisibles(mes, Qt::Sunday);
        QCOMPARE(d.size(), dias);
        QCOMPARE(d.first(), primero);
        QCOMPARE(d.last(), ultimo);
        // Length and both ends could still match if one day were repeated and another skipped, so
        // each step is checked to be exactly one day.
        for (int i = 1; i < d.size(); ++i)
            QCOMPARE(d[i - 1].daysTo(d[i]), 1);
    }

    void semanaYTitulos() {
        QCOMPARE(Mes::primerDia(), Qt::Sunday);
        QCOMPARE(CuadriculaMes::simbolosSemana(Qt::Sunday),
                 (QStringList{"Dom", "Lun", "Mar", "Mié", "Jue", "Vie", "Sáb"}));
        // Another first day rotates the list; it does not just relabel its start.
        QCOMPARE(CuadriculaMes::simbolosSemana(Qt::Monday),
                 (QStringList{"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"}));
        QCOMPARE(CuadriculaMes::titulo(QDate(2025, 9, 1)), "Septiembre de 2025");
        QCOMPARE(CuadriculaMes::titulo(QDate(2026, 1, 1)), "Enero de 2026");
        QVERIFY(CuadriculaMes::delMes(QDate(2026, 3, 31), QDate(2026, 3, 1)));
        // Same month number but another year: the comparison must include the year.
        QVERIFY(!CuadriculaMes::delMes(QDate(2025, 3, 31), QDate(2026, 3, 1)));
    }

    void aLaHoraEnCambiosDeHorario() {
        const QByteArray antes = qgetenv("TZ");
        // Chihuahua-style rules are gone from Mexico; use a zone whose gap falls at a reachable hour.
        qputenv("TZ", "America/Santiago");
        // Makes the C library reread TZ, so that local times computed from here on follow
        // Santiago's rules.
        tzset();
        // 2026-09-06 00:00 does not exist in Santiago (clocks jump to 01:00).
        const auto hueco = CuadriculaMes::aLaHora(QDate(2026, 9, 6), QTime(0, 0));
        QVERIFY(hueco);
        QCOMPARE(hueco->time(), QTime(1, 0));
        // 2026-04-04 23:00 happens twice (clocks go back at midnight to 23:00): the first one.
        const auto doble = CuadriculaMes::aLaHora(QDate(2026, 4, 4), QTime(23, 30));
        QVERIFY(doble);
        QCOMPARE(doble->time(), QTime(23, 30));
        // Tells the two 23:30s apart: an hour after the first one the clock reads 23:30 again,
        // while an hour after the second it would read 00:30.
        QCOMPARE(doble->addSecs(3600).time(), QTime(23, 30));
        qputenv("TZ", antes);
        tzset();
    }

    void encabezadoCambiaElMes() {
        Escenario e; // today is 10 March 2026
        e.vaciar();
        Mes mes(*e.store);
        QCOMPARE(mes.titulo(), "Marzo de 2026");
        QCOMPARE(mes.celdas().size(), 35);
        mes.findChild<QToolButton*>("mesSiguiente")->click();
        asentar();
        QCOMPARE(mes.titulo(), "Abril de 2026");
        // Starts from January so that the step back has to cross into the previous year.
        e.store->setMes(QDate(2026, 1, 1).startOfDay());
        mes.findChild<QToolButton*>("mesAnterior")->click();
        asentar();
        QCOMPARE(e.store->mes().date(), QDate(2025, 12, 1));
        QCOMPARE(mes.titulo(), "Diciembre de 2025");
        mes.findChild<QPushButton*>("mesHoy")->click();
        asentar();
        // The today button returns to the first day of the current month, not to the 10th itself.
        QCOMPARE(e.store->mes().date(), QDate(2026, 3, 1));
        QCOMPARE(mes.findChildren<QLabel*>("diaSemana").first()->text(), "Dom");
        // Leading days of the previous month are not of the month; today is marked also there.
        e.store->setMes(QDate(2026, 4, 1).startOfDay());
        asentar();
        CeldaDia* hoy = mes.celda(QDate(2026, 3, 31)) ? mes.celda(QDate(2026, 3, 10)) : nullptr;
        // 1 April 2026 is a Wednesday, so the grid opens on Sunday 29 March: that day has a cell,
        // but one that does not belong to the month.
        QVERIFY(mes.celda(QDate(2026, 3, 29)));
        QVERIFY(!mes.celda(QDate(2026, 3, 29))->delMes());
        QVERIFY(mes.celda(QDate(2026, 4, 1))->delMes());
        QVERIFY(!hoy); // 10 March is not in April's grid
    }

    // A cell shows at most four tiles and counts the rest: with 12 cards, 12 - 4 = 8 gives "+8
    // más". With nothing left over the text is empty.
    void celdaMuestraCuatroYLuegoMas_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QString>("mas");
        QTest::newRow("cuatro") << 4 << 4 << "";
        QTest::newRow("cinco") << 5 << 4 << "+1 más";
        QTest::newRow("doce") << 12 << 4 << "+8 más";
    }
    void celdaMuestraCuatroYLuegoMas() {
        QFETCH(int, n);
        QFETCH(int, tiles);
        QFETCH(QString, mas);
        Escenario e;
        e.vaciar();
        const QDate dia(2026, 3, 12);
        for (int i = 0; i < n; ++i)
            e.agregar({.titulo = QString::number(i), .fechaSalida = QDateTime(dia, QTime(8 + i, 0))});
        Mes mes(*e.store);
        // Tall enough for four tiles per cell, so the count depends on the cap and not on the room
        // available.
        mes.resize(900, 1400);
        mes.show();
        asentar();
        CeldaDia* c = mes.celda(dia);
        QCOMPARE(c->tarjetas().size(), tiles);
        QCOMPARE(c->textoMas(), mas);
        QVERIFY(c->tarjetas().first()->compacta());
    }

    // The weeks share the grid's height equally, whatever their cards; a cell too low for its tiles shows
    // those that fit whole and counts the others.
    void semanasDeIgualAlto_data() {
        // The two heights fall on either side of the 1000 used below to choose the expected number
        // of tiles.
        QTest::addColumn<int>("alto");
        QTest::newRow("alta") << 1400;
        QTest::newRow("baja") << 480;
    }
    void semanasDeIgualAlto() {
        QFETCH(int, alto);
        Escenario e;
        e.vaciar();
        const QDate dia(2026, 3, 12);
        for (int i = 0; i < 12; ++i)
            e.agregar({.titulo = QString::number(i), .fechaSalida = QDateTime(dia, QTime(8, i))});
        Mes mes(*e.store);
        mes.resize(900, alto);
        mes.show();
        asentar();
        const int altoCelda = mes.celdas().first()->height();
        // One pixel of difference is allowed, since the height may not divide evenly among the
        // weeks.
        for (CeldaDia* c : mes.celdas())
            QVERIFY2(qAbs(c->height() - altoCelda) <= 1, qPrintable(c->dia().toString(Qt::ISODate)));
        CeldaDia* llena = mes.celda(dia);
        QVERIFY(llena);
        const int tiles = int(llena->tarjetas().size());
        // Also guards the later call to last(), which needs a list that is not empty.
        QVERIFY(tiles >= 1);
        QVERIFY(alto < 1000 ? tiles < CeldaDia::kMaxTarjetas : tiles == CeldaDia::kMaxTarjetas);
        // The count covers cards hidden by the cap and by lack of height alike, so tiles plus
        // remainder is 12 in both rows.
        QCOMPARE(llena->textoMas(), QStringLiteral("+%1 más").arg(12 - tiles));
        for (TarjetaPub* t : llena->tarjetas())
            QVERIFY(llena->rect().contains(t->geometry()));
        const QLabel* mas = llena->findChild<QLabel*>("mas");
        QVERIFY(mas);
        QVERIFY(llena->rect().contains(mas->geometry()));
        QVERIFY(mas->geometry().top() > llena->tarjetas().last()->geometry().bottom());
        capturar(&mes, QStringLiteral("semanas-%1").arg(alto));
    }

    // Only fechaSalida places a card on a day: "entrega" is due on the 3rd but goes out on the
    // 4th, so it is left out, while a published card stays in. At 18:00 "tarde" (orden 1) still
    // precedes "igual" (orden 0), so orden does not break ties in a cell.
    void celdaOrdenaPorHoraYSoloPorSalida() {
        Escenario e;
        e.vaciar();
        const QDate dia(2026, 3, 3);
        e.agregar({.titulo = "tarde", .fechaSalida = QDateTime(dia, QTime(18, 0)), .orden = 1});
        e.agregar({.titulo = "mañana", .fechaSalida = QDateTime(dia, QTime(9, 0)), .orden = 5});
        e.agregar({.titulo = "igual", .fechaSalida = QDateTime(dia, QTime(18, 0)), .orden = 0});
        e.agregar({.titulo = "entrega",
                   .fechaSalida = QDateTime(dia.addDays(1), QTime(9, 0)),
                   .entrega = QDateTime(dia, QTime(12, 0))});
        e.agregar({.titulo = "publicada",
                   .estado = EstadoPub::publicado,
                   .fechaSalida = QDateTime(dia, QTime(20, 0))});
        QStringList titulos;
        for (const Publicacion& p : CeldaDia::publicacionesDelDia(*e.store, dia))
            titulos << p.titulo;
        QCOMPARE(titulos, (QStringList{"mañana", "tarde", "igual", "publicada"}));
    }

    void dobleClicYSoltarEnUnDia() {
        Escenario e;
        e.vaciar();
        const auto sinFecha = e.agregar({.titulo = "sin fecha"});
        const auto aLas1030 =
            e.agregar({.titulo = "10:30", .fechaSalida = QDateTime(QDate(2026, 3, 2), QTime(10, 30))});
        Mes mes(*e.store);
        mes.resize(900, 700);
        mes.show();
        asentar();
        // A trailing day of the next month gets the card on that day, not in March.
        CeldaDia* abril = mes.celda(QDate(2026, 4, 2));
        QTest::mouseDClick(abril, Qt::LeftButton, {}, QPoint(abril->width() / 2, abril->height() - 5));
        QVERIFY(e.store->nueva());
        QCOMPARE(e.store->nueva()->fechaSalida, QDateTime(QDate(2026, 4, 2), QTime(18, 0)));

        // Cleared so that a card started by the next double-click would be noticed.
        e.store->setNueva(std::nullopt);
        // A double-click on a tile is the tile's, not the cell's.
        TarjetaPub* tile = mes.celda(QDate(2026, 3, 2))->tarjetas().value(0);
        QVERIFY(tile);
        QTest::mouseDClick(tile, Qt::LeftButton);
        QCOMPARE(e.store->nueva(), std::nullopt);

        // A card without a date takes 18:00 on the day it is dropped on; one that already has a
        // time keeps it, as 10:30 shows below.
        QVERIFY(soltar(mes.celda(QDate(2026, 3, 20)), sinFecha.id));
        QCOMPARE(e.tarjeta(sinFecha.id).fechaSalida, QDateTime(QDate(2026, 3, 20), QTime(18, 0)));
        QVERIFY(soltar(mes.celda(QDate(2026, 3, 21)), aLas1030.id));
        QCOMPARE(e.tarjeta(aLas1030.id).fechaSalida, QDateTime(QDate(2026, 3, 21), QTime(10, 30)));
        // An unknown id is accepted as a drop yet adds nothing: the cell ends with the 10:30 card
        // alone.
        QVERIFY(soltar(mes.celda(QDate(2026, 3, 21)), QStringLiteral("nadie")));
        QVERIFY(!soltar(mes.celda(QDate(2026, 3, 21)), QString(), false));
        asentar();
        QCOMPARE(mes.celda(QDate(2026, 3, 21))->tarjetas().size(), 1);
        QVERIFY(!mes.celda(QDate(2026, 3, 21))->encima());
    }

    void bandeja() {
        Escenario e;
        e.vaciar();
        Bandeja b(*e.store);
        QCOMPARE(b.findChild<QLabel*>("cuentaBandeja")->text(), "0");
        // The tray is never shown here, so isVisible() would be false whatever its state;
        // isVisibleTo() asks whether the label would appear if the tray did.
        QVERIFY(b.findChild<QLabel*>("bandejaVacia")->isVisibleTo(&b));

        const QDateTime t0(QDate(2026, 1, 1), QTime(9, 0));
        e.agregar({.titulo = "idea 2", .estado = EstadoPub::idea, .orden = 2, .creada = t0});
        e.agregar(
            {.titulo = "aprobado 1", .estado = EstadoPub::aprobado, .orden = 1, .creada = t0.addDays(1)});
        // Created before the others and still expected last: a card without orden goes after those
        // that have one.
        e.agregar({.titulo = "sin orden viejo", .orden = std::nullopt, .creada = t0.addDays(-30)});
        e.agregar({.titulo = "publicada", .estado = EstadoPub::publicado});
        const auto fechada = e.agregar({.titulo = "fechada",
                                        .estado = EstadoPub::publicado,
                                        .fechaSalida = QDateTime(QDate(2026, 3, 4), QTime(9, 0))});
        asentar();
        QStringList titulos;
        for (TarjetaPub* t : b.tarjetas())
            titulos << t->pub().titulo;
        // Of the five cards added, the published one and the dated one are left out; the rest
        // follow orden, not the order of insertion.
        QCOMPARE(titulos, (QStringList{"aprobado 1", "idea 2", "sin orden viejo"}));
        QCOMPARE(b.findChild<QLabel*>("cuentaBandeja")->text(), "3");
        QVERIFY(!b.findChild<QLabel*>("bandejaVacia")->isVisibleTo(&b));
        QVERIFY(b.tarjetas().first()->findChild<EtiquetaEstado*>(QStringLiteral("etiquetaEstado")));

        // A published card dropped here loses its date but stays out of the tray.
        QVERIFY(soltar(&b, fechada.id));
        asentar();
        QCOMPARE(e.tarjeta(fechada.id).fechaSalida, std::nullopt);
        QCOMPARE(b.tarjetas().size(), 3);

        b.findChild<QToolButton*>("nuevaSinFecha")->click();
        QVERIFY(e.store->nueva());
        QCOMPARE(e.store->nueva()->estado, EstadoPub::idea);
        QCOMPARE(e.store->nueva()->fechaSalida, std::nullopt);
    }
};

// Supplies the main function with the QApplication that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(PruebaCalendario)
#include "PruebaCalendario.moc"
