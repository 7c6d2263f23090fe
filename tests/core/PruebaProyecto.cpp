/*
 * Checks how a person's name turns into initials, how a Proyecto decodes from and encodes to JSON,
 * and how it works out a delivery date from a departure date and a count of days. Decoding and
 * delivery cases start from one minimal project and change only the fields under test. Delivery
 * cases depend on the process time zone, which is fixed once before the tables are built. The last
 * test sweeps day counts over powers of ten instead of listing them.
 */
#include "SocialCore/Gente.h"
#include "SocialCore/Proyecto.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <ctime>
#include <limits>

Q_DECLARE_METATYPE(Proyecto)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// A project row holding only the two required keys decodes to this.
Proyecto minimo() {
    // The fields left out take Proyecto's own initialisers, so a row compared with this also
    // checks that the decoder's defaults agree with them. The id is in lower case because decoding
    // "AB12" yields "ab12".
    return Proyecto{.id = "ab12", .nombre = "Radio", .simbolo = "megaphone.fill"};
}

template <typename F> Proyecto con(F cambiar) {
    Proyecto p = minimo();
    cambiar(p);
    return p;
}

// The result is in local time, so it means a Berlin time only after initTestCase has set TZ; QTest
// runs that before the data functions.
QDateTime local(int y, int m, int d, int h, int mi) {
    return QDateTime(QDate(y, m, d), QTime(h, mi));
}
} // namespace

class PruebaProyecto : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Delivery dates are computed in the device's zone; pin it even when run outside CTest.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read TZ again, as changing the variable alone need not affect a zone
        // it has already loaded.
        tzset();
    }

    void iniciales_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("iniciales");
        QTest::newRow("tres palabras") << "ana maría lópez"
                                       << "AM";
        QTest::newRow("espacios de sobra") << "   Ana    María  "
                                           << "AM";
        QTest::newRow("una palabra") << "ana"
                                     << "A";
        QTest::newRow("vacío") << ""
                               << "";
        QTest::newRow("solo espacios") << "    "
                                       << "";
        // Only the space splits words here, so "ana", the tab and "maría" form the first word and
        // "lópez" the second, which gives AL and not AM.
        QTest::newRow("el tabulador no separa") << "ana\tmaría lópez"
                                                << "AL";
        QTest::newRow("salto de línea no separa") << "ana\nmaría"
                                                  << "A";
        QTest::newRow("acento compuesto") << "élise ñu"
                                          << "ÉÑ";
        // The letter is e followed by U+0301, two code units but one visible character; taking the
        // first code unit would lose the accent.
        QTest::newRow("acento combinado cuenta como una letra") << "e\u0301lise zola"
                                                                << "E\u0301Z";
        // Upper-casing can lengthen the text: ß becomes SS, so two words give three letters.
        QTest::newRow("eszett da dos eses") << "ßara x"
                                            << "SSX";
        QTest::newRow("emoji de varias partes") << "👩‍👩‍👧 casa"
                                                << "👩‍👩‍👧C";
    }
    void iniciales() {
        QFETCH(QString, nombre);
        QFETCH(QString, iniciales);
        QCOMPARE(Gente{.nombre = nombre}.iniciales(), iniciales);
    }

    // The project row is tolerant: only "id" and "nombre" are required; every other odd value takes its
    // default.
    void decodificar_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Proyecto>("esperado");
        QTest::addColumn<bool>("falla");
        const QByteArray base = R"("id":"AB12","nombre":"Radio")";
        const auto fila = [&](const char* resto = "") { return "{" + base + resto + "}"; };
        QTest::newRow("solo id y nombre") << fila() << minimo() << false;
        QTest::newRow("sin nombre") << QByteArray(R"({"id":"a"})") << Proyecto{} << true;
        QTest::newRow("id null") << QByteArray(R"({"id":null,"nombre":"R"})") << Proyecto{} << true;
        QTest::newRow("id numérico") << QByteArray(R"({"id":4,"nombre":"R"})") << Proyecto{} << true;
        QTest::newRow("no es objeto") << QByteArray(R"([])") << Proyecto{} << true;
        QTest::newRow("completo")
            << fila(
                   R"(,"simbolo":"star","color":"azul","orden":2.5,"archivado":true,"redes":["x"],)"
                   R"("redes_default":[],"responsable_default":"U1","revisor_default":"u2","dias_entrega":3)")
            << con([](Proyecto& p) {
                   p.simbolo = "star";
                   p.color = ColorProyecto::azul;
                   p.orden = 2.5;
                   p.archivado = true;
                   p.redes = {Red::x};
                   // An empty list that was sent stays empty; it isn't replaced by the default of
                   // instagram and facebook.
                   p.redesDefault = {};
                   p.responsableDefault = "u1";
                   p.revisorDefault = "u2";
                   p.diasEntrega = 3;
               })
            << false;
        // An unknown name is dropped and the known ones stay, while a non-string element, two rows
        // below, makes the whole list fall back to its default.
        QTest::newRow("redes con una desconocida")
            << fila(R"(,"redes":["instagram","mastodon"])")
            << con([](Proyecto& p) { p.redes = {Red::instagram}; }) << false;
        QTest::newRow("redes como texto") << fila(R"(,"redes":"instagram")") << minimo() << false;
        QTest::newRow("redes con un número") << fila(R"(,"redes":["x",1])") << minimo() << false;
        QTest::newRow("redes_default null") << fila(R"(,"redes_default":null)") << minimo() << false;
        QTest::newRow("color desconocido") << fila(R"(,"color":"fucsia")") << minimo() << false;
        QTest::newRow("color numérico") << fila(R"(,"color":3)") << minimo() << false;
        QTest::newRow("símbolo y orden mal tipados")
            << fila(R"(,"simbolo":1,"orden":"2","archivado":"si")") << minimo() << false;
        QTest::newRow("días 2.5") << fila(R"(,"dias_entrega":2.5)") << minimo() << false;
        QTest::newRow("días en texto") << fila(R"(,"dias_entrega":"3")") << minimo() << false;
        // A whole value counts as an integer however it is written: 3.0 gives 3, while 2.5 above
        // gives no day count.
        QTest::newRow("días 3.0 es entero")
            << fila(R"(,"dias_entrega":3.0)") << con([](Proyecto& p) { p.diasEntrega = 3; }) << false;
        QTest::newRow("días más allá de 64 bits") << fila(R"(,"dias_entrega":1e30)") << minimo() << false;
        QTest::newRow("responsable null") << fila(R"(,"responsable_default":null)") << minimo() << false;
    }
    void decodificar() {
        QFETCH(QByteArray, json);
        QFETCH(Proyecto, esperado);
        QFETCH(bool, falla);
        // The array wrapper turns any row, object or not, into a QJsonValue. Malformed text would
        // arrive as an undefined value, not as a parse error.
        const QJsonValue v = QJsonDocument::fromJson("[" + json + "]").array().at(0);
        if (falla) {
            QVERIFY_THROWS_EXCEPTION(ErrorDecodificacion, Proyecto::desdeJson(v));
            return;
        }
        const Proyecto p = Proyecto::desdeJson(v);
        QCOMPARE(p, esperado);
        QCOMPARE(Proyecto::desdeJson(p.aJson()), p);
    }

    void codificarEscribeNulosYNoCambiaLosIds() {
        Proyecto p = minimo();
        // Encoding leaves upper case alone but decoding lowers it, so the id goes back to lower
        // case before the round trip below.
        p.id = "AB12";
        const QJsonObject o = p.aJson();
        QCOMPARE(o.size(), 11);
        QCOMPARE(o.value("id"), QJsonValue("AB12"));
        QCOMPARE(o.value("color"), QJsonValue("naranja"));
        QCOMPARE(o.value("redes"), QJsonValue(QJsonArray{"instagram", "facebook", "tiktok"}));
        QCOMPARE(o.value("redes_default"), QJsonValue(QJsonArray{"instagram", "facebook"}));
        // Unset optionals are written as null and not left out, so they are part of the count of
        // 11 keys.
        for (const char* clave : {"responsable_default", "revisor_default", "dias_entrega"})
            QVERIFY2(o.contains(clave) && o.value(clave).isNull(), clave);
        p.id = "ab12";
        // The largest qint64, 9223372036854775807, passes through JSON text here; a detour through
        // double would round it to 2^63.
        p.diasEntrega = std::numeric_limits<qint64>::max();
        QCOMPARE(Proyecto::desdeJson(QJsonDocument::fromJson(QJsonDocument(p.aJson()).toJson()).object()), p);
    }

    // Delivery dates, on a device in Berlin (TZ set by the test's environment).
    void entrega_data() {
        QTest::addColumn<QDateTime>("salida");
        QTest::addColumn<std::optional<qint64>>("dias");
        QTest::addColumn<QDateTime>("esperado"); // invalid: no date
        const std::optional<qint64> ninguno;
        // The count is taken from the local calendar date and the clock time is replaced by noon:
        // 14 May less 2 days is 12 May at 12:00, whatever the 18:30.
        QTest::newRow("dos días antes de un martes")
            << local(2024, 5, 14, 18, 30) << std::optional<qint64>(2) << local(2024, 5, 12, 12, 0);
        QTest::newRow("cero: mediodía del mismo día")
            << local(2024, 5, 14, 0, 5) << std::optional<qint64>(0) << local(2024, 5, 14, 12, 0);
        QTest::newRow("negativo: después de la salida")
            << local(2024, 5, 14, 9, 0) << std::optional<qint64>(-1) << local(2024, 5, 15, 12, 0);
        QTest::newRow("sin regla") << local(2024, 5, 14, 9, 0) << ninguno << QDateTime();
        QTest::newRow("sin salida") << QDateTime() << std::optional<qint64>(2) << QDateTime();
        // Clocks go forward on 31 March 2024, so taking 72 hours from noon on 2 April would land
        // at 11:00; counting calendar days keeps noon.
        QTest::newRow("cruza el cambio de horario de primavera")
            << local(2024, 4, 2, 18, 30) << std::optional<qint64>(3) << local(2024, 3, 30, 12, 0);
        QTest::newRow("cruza el cambio de horario de otoño")
            << local(2024, 10, 26, 8, 0) << std::optional<qint64>(-2) << local(2024, 10, 28, 12, 0);
        QTest::newRow("salida en la madrugada del cambio")
            << QDateTime(QDate(2024, 3, 31), QTime(1, 30)) << std::optional<qint64>(1)
            << local(2024, 3, 30, 12, 0);
        QTest::newRow("cien mil días") << local(2024, 5, 14, 9, 0) << std::optional<qint64>(100000)
                                       << QDateTime(QDate(2024, 5, 14).addDays(-100000), QTime(12, 0));
        // Negating the qint64 minimum would overflow, so it has its own case. 500000000000 days
        // fit in qint64, but as milliseconds they come to 4.32e19, past its limit of about
        // 9.22e18; each of these counts must give no date.
        for (qint64 d : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                         std::numeric_limits<qint64>::min() + 1, qint64(1'000'000'000'000'000),
                         qint64(-1'000'000'000'000'000), qint64(500'000'000'000)})
            QTest::addRow("fuera de rango %lld", static_cast<long long>(d))
                << local(2024, 5, 14, 9, 0) << std::optional<qint64>(d) << QDateTime();
    }
    void entrega() {
        QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
        QFETCH(QDateTime, salida);
        QFETCH(std::optional<qint64>, dias);
        QFETCH(QDateTime, esperado);
        Proyecto p = minimo();
        p.diasEntrega = dias;
        // An invalid QDateTime means "no departure" in the table, and becomes an empty optional
        // here.
        const auto r = p.entrega(salida.isValid() ? std::optional(salida) : std::nullopt);
        if (!esperado.isValid()) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QCOMPARE(*r, esperado);
        QCOMPARE(r->toLocalTime().time(), QTime(12, 0));
    }

    // Any stored day count, however large, gives either no date or a date at noon: never a crash or a time
    // the calendar made up.
    void entregaConCualquierCantidadDeDias() {
        Proyecto p = minimo();
        const QDateTime salida = local(2024, 5, 14, 9, 0);
        // Stopping at a tenth of the maximum keeps the arithmetic in range: the last magnitude is
        // 10^17, five times that fits, and the step to 10^18 doesn't overflow.
        for (qint64 magnitud = 1; magnitud <= std::numeric_limits<qint64>::max() / 10; magnitud *= 10) {
            for (qint64 dias : {magnitud, -magnitud, 5 * magnitud, -5 * magnitud}) {
                p.diasEntrega = dias;
                const auto r = p.entrega(salida);
                if (r)
                    QVERIFY2(r->toLocalTime().time() == QTime(12, 0), qPrintable(QString::number(dias)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(PruebaProyecto)
#include "PruebaProyecto.moc"
