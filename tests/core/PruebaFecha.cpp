/*
 * Checks how Fecha turns text into moments and back, which day a moment falls on locally, and
 * where a wall-clock time lands on a given day. The device's time zone is a shared input to nearly
 * all of it: initTestCase settles TZ before any table is built. Rows whose answers are worked out
 * for certain zones are skipped elsewhere, while the others use UTC or build their expected value
 * in the local zone.
 */
#include "SocialCore/Fecha.h"

#include <QTest>
#include <ctime>

// Runs on a device in Berlin and on one in UTC (TZ from the test's environment).
class PruebaFecha : public QObject {
    Q_OBJECT

    static bool enBerlin() { return qgetenv("TZ") == "Europe/Berlin"; }
    // Gives a fixed instant whatever the device's zone is, which makes it fit for the expected
    // side of a comparison.
    static QDateTime utc(int y, int m, int d, int h, int mi, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms), QTimeZone::utc());
    }

private slots:
    // Qt Test calls this before the first data function, which matters because leer_data already
    // builds local midnights. An empty TZ is treated like a missing one, and tzset makes the C
    // library take up the new value.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("TZ")) {
            qputenv("TZ", "Europe/Berlin");
            tzset();
        }
    }

    void leer_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDateTime>("esperado"); // invalid: none
        const QDateTime momento = utc(2024, 3, 10, 12, 34, 56, 789);
        const QDateTime entero = utc(2024, 3, 10, 12, 34, 56);
        QTest::newRow("vacío") << "" << QDateTime();
        QTest::newRow("milisegundos y Z") << "2024-03-10T12:34:56.789Z" << momento;
        QTest::newRow("milisegundos y +00:00") << "2024-03-10T12:34:56.789+00:00" << momento;
        // Digits past the milliseconds are cut, not rounded: 789999 microseconds give 789, not
        // 790.
        QTest::newRow("microsegundos de PostgreSQL") << "2024-03-10T12:34:56.789999+00:00" << momento;
        // The fraction is read as a decimal one, so .7 means 700 milliseconds and not 7.
        QTest::newRow("una cifra") << "2024-03-10T12:34:56.7+00:00" << utc(2024, 3, 10, 12, 34, 56, 700);
        QTest::newRow("sin fracción y Z") << "2024-03-10T12:34:56Z" << entero;
        QTest::newRow("sin fracción y +00:00") << "2024-03-10T12:34:56+00:00" << entero;
        // The offset is subtracted to reach UTC: 07:34:56 minus -05:00 is 12:34:56. The next two
        // rows reach the same instant from 18:04:56 less 5:30 and from 14:34:56 less 2:00.
        QTest::newRow("desfase negativo") << "2024-03-10T07:34:56-05:00" << entero;
        QTest::newRow("desfase con media hora") << "2024-03-10T18:04:56+05:30" << entero;
        QTest::newRow("desfase corto") << "2024-03-10T14:34:56+02" << entero;
        // A day without a time is the local midnight, so in Berlin this one is 23:00 UTC on March
        // 9.
        QTest::newRow("día solo: medianoche local")
            << "2024-03-10" << QDateTime(QDate(2024, 3, 10), QTime(0, 0));
        QTest::newRow("día del cambio de horario")
            << "2024-03-31" << QDateTime(QDate(2024, 3, 31), QTime(0, 0));
        QTest::newRow("con barras") << "2024/03/10" << QDateTime();
        QTest::newRow("con espacio delante") << " 2024-03-10" << QDateTime();
        // A time of day needs its zone, although a day alone may go without one.
        QTest::newRow("sin zona") << "2024-03-10T12:34:56" << QDateTime();
        QTest::newRow("separador espacio") << "2024-03-10 12:34:56Z" << QDateTime();
        // The fraction takes one to six digits; seven are refused here, and none at all in the
        // next row.
        QTest::newRow("siete cifras") << "2024-03-10T12:34:56.1234567Z" << QDateTime();
        QTest::newRow("punto sin cifras") << "2024-03-10T12:34:56.Z" << QDateTime();
        QTest::newRow("30 de febrero") << "2024-02-30" << QDateTime();
        QTest::newRow("hora 25") << "2024-03-10T25:00:00Z" << QDateTime();
        QTest::newRow("texto detrás") << "2024-03-10T12:34:56Zx" << QDateTime();
    }
    void leer() {
        QFETCH(QString, texto);
        QFETCH(QDateTime, esperado);
        const auto r = Fecha::leer(texto);
        // Whether there is a result is compared first, so a text wrongly accepted fails here and
        // the value is dereferenced only when present. The byte form below is compared as an
        // optional, so refusals must agree too.
        QCOMPARE(r.has_value(), esperado.isValid());
        if (r)
            QCOMPARE(*r, esperado);
        // Rows hand dates over as their bytes: read alike.
        QCOMPARE(Fecha::leer(QLatin1StringView(texto.toLatin1())), r);
    }

    void ningunoDaNinguno() {
        QVERIFY(!Fecha::leer(std::nullopt));
        QVERIFY(!Fecha::momento(std::nullopt));
        QVERIFY(!Fecha::soloDia(std::nullopt));
        // An invalid date counts as none, just like an empty optional.
        QVERIFY(!Fecha::momento(QDateTime()));
    }

    void momentoEnUtcConMilisegundos() {
        // Handed over in local time, so momento has to convert it: in Berlin this is already
        // 00:05:09 on July 2.
        const QDateTime t = utc(2024, 7, 1, 22, 5, 9, 42).toLocalTime();
        QCOMPARE(Fecha::momento(t), QString("2024-07-01T22:05:09.042Z"));
        // The milliseconds are written with three digits even when they are zero.
        QCOMPARE(Fecha::momento(utc(2024, 1, 2, 3, 4, 5)), QString("2024-01-02T03:04:05.000Z"));
        QCOMPARE(Fecha::leer(Fecha::momento(t)), t);
    }

    void soloDia_data() {
        // One instant carries two expected days, since the day is taken in the device's zone.
        QTest::addColumn<QDateTime>("instante");
        QTest::addColumn<QString>("diaBerlin");
        QTest::addColumn<QString>("diaUtc");
        // Berlin is one hour ahead in March, so 23:30 UTC is 00:30 on the next day there.
        QTest::newRow("poco antes de medianoche UTC") << utc(2024, 3, 10, 23, 30) << "2024-03-11"
                                                      << "2024-03-10";
        QTest::newRow("poco después") << utc(2024, 3, 11, 0, 30) << "2024-03-11"
                                      << "2024-03-11";
        QTest::newRow("fin de año") << utc(2024, 12, 31, 23, 59) << "2025-01-01"
                                    << "2024-12-31";
    }
    void soloDia() {
        QFETCH(QDateTime, instante);
        QFETCH(QString, diaBerlin);
        QFETCH(QString, diaUtc);
        if (!enBerlin() && qgetenv("TZ") != "UTC")
            QSKIP("the day texts are written for Berlin and UTC");
        QCOMPARE(Fecha::soloDia(instante), enBerlin() ? diaBerlin : diaUtc);
    }

    void diaLeidoVuelveIgual() {
        // Local midnight must give back its own day. Going through UTC would fail in Berlin, where
        // midnight on 2024-03-31 is still 23:00 UTC on the 30th. Both of that year's clock changes
        // are among the days.
        for (const char* dia : {"2024-03-31", "2024-10-27", "2024-01-01", "1999-12-31"})
            QCOMPARE(Fecha::soloDia(Fecha::leer(QString(dia))), QString(dia));
    }

    // A wall-clock time on a day: skipped by a daylight-saving change gives the first time after the gap;
    // doubled gives its first occurrence.
    void enHoraLocal_data() {
        QTest::addColumn<QDate>("dia");
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<QDateTime>("esperado");
        QTest::newRow("verano") << QDate(2024, 6, 1) << QTime(12, 0) << utc(2024, 6, 1, 10, 0);
        QTest::newRow("invierno") << QDate(2024, 1, 15) << QTime(12, 0) << utc(2024, 1, 15, 11, 0);
        // Berlin's clocks jump from 02:00 to 03:00 at 01:00 UTC, so 02:30 does not exist that day.
        // The answer is 03:00 local, the first time after the gap, and not 03:30.
        QTest::newRow("en el hueco de primavera")
            << QDate(2024, 3, 31) << QTime(2, 30) << utc(2024, 3, 31, 1, 0);
        QTest::newRow("inicio del hueco") << QDate(2024, 3, 31) << QTime(2, 0) << utc(2024, 3, 31, 1, 0);
        QTest::newRow("justo antes del hueco")
            << QDate(2024, 3, 31) << QTime(1, 59, 59) << utc(2024, 3, 31, 0, 59, 59);
        QTest::newRow("fin del hueco") << QDate(2024, 3, 31) << QTime(3, 0) << utc(2024, 3, 31, 1, 0);
        // 02:30 happens twice, at 00:30 UTC in summer time and at 01:30 UTC in winter time; the
        // earlier one is wanted.
        QTest::newRow("hora doble de otoño: la primera")
            << QDate(2024, 10, 27) << QTime(2, 30) << utc(2024, 10, 27, 0, 30);
        QTest::newRow("inicio de la hora doble")
            << QDate(2024, 10, 27) << QTime(2, 0) << utc(2024, 10, 27, 0, 0);
        // This hour comes once again, already in winter time: 03:00 less one hour is 02:00 UTC.
        QTest::newRow("tras la hora doble") << QDate(2024, 10, 27) << QTime(3, 0) << utc(2024, 10, 27, 2, 0);
        QTest::newRow("día inválido") << QDate() << QTime(12, 0) << QDateTime();
    }
    void enHoraLocal() {
        if (!enBerlin())
            QSKIP("the daylight-saving cases are written for Berlin");
        QFETCH(QDate, dia);
        QFETCH(QTime, hora);
        QFETCH(QDateTime, esperado);
        const QDateTime r = Fecha::enHoraLocal(dia, hora);
        QCOMPARE(r.isValid(), esperado.isValid());
        if (esperado.isValid()) {
            QCOMPARE(r, esperado);
            // Compares the bare instants as well, so the check does not rest on how QDateTime
            // weighs a local time against a UTC one.
            QCOMPARE(r.toMSecsSinceEpoch(), esperado.toMSecsSinceEpoch());
        }
    }

    void enHoraLocalEnLosExtremos() {
        // A day number this large is far beyond what QDateTime can hold, and must give an invalid
        // result instead of an overflowed one.
        QVERIFY(
            !Fecha::enHoraLocal(QDate::fromJulianDay(std::numeric_limits<qint64>::max() / 2), QTime(12, 0))
                 .isValid());
        // A far year is still answered. The wall time is compared and not the instant, so the
        // expected value does not depend on the offset in force then.
        const QDateTime lejos = Fecha::enHoraLocal(QDate(20000, 6, 1), QTime(12, 0));
        QVERIFY(lejos.isValid());
        QCOMPARE(lejos.time(), QTime(12, 0));
    }
};

QTEST_GUILESS_MAIN(PruebaFecha)
#include "PruebaFecha.moc"
