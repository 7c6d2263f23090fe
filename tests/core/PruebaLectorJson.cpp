/*
 * Runs LectorJson over small JSON objects and compares either the value read or the path of the
 * failure with the text each row expects. The table pairs a document with a reading function whose
 * result is turned into text, so one test body serves strings, booleans, numbers, integers and
 * lists. A separate test reads a list of objects through a callback, to see that the failure path
 * grows with the nesting.
 */
#include "SocialCore/LectorJson.h"

#include <QJsonDocument>
#include <QTest>
#include <functional>

using Lectura = std::function<QString(const LectorJson&)>;
// Lets the reading function travel through QVariant, which is how QTest stores column values
// between addColumn and QFETCH.
Q_DECLARE_METATYPE(Lectura)

// The strict reading that every row and reply goes through: required keys present, not null and of their
// type; optional keys absent, null or of their type.
class PruebaLectorJson : public QObject {
    Q_OBJECT

    static QString texto(const std::optional<QString>& v) { return v ? *v : "ninguno"; }
    static QString texto(const std::optional<bool>& v) { return v ? (*v ? "true" : "false") : "ninguno"; }
    // QString::number writes a double with six significant digits, so rows for this reader need
    // short values such as 2.5 or -3.
    static QString texto(const std::optional<double>& v) { return v ? QString::number(*v) : "ninguno"; }
    static QString texto(const std::optional<qint64>& v) { return v ? QString::number(*v) : "ninguno"; }

private slots:
    void lecturas_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Lectura>("leer");
        QTest::addColumn<QString>("esperado"); // the value read, or "falla en <ruta>"
        const Lectura t = [](const LectorJson& l) { return l.texto(u"k"); };
        const Lectura to = [](const LectorJson& l) { return texto(l.textoOpcional(u"k")); };
        const Lectura b = [](const LectorJson& l) { return QString(l.booleano(u"k") ? "true" : "false"); };
        const Lectura bo = [](const LectorJson& l) { return texto(l.booleanoOpcional(u"k")); };
        const Lectura n = [](const LectorJson& l) { return QString::number(l.numero(u"k")); };
        const Lectura no = [](const LectorJson& l) { return texto(l.numeroOpcional(u"k")); };
        const Lectura e = [](const LectorJson& l) { return QString::number(l.entero(u"k")); };
        const Lectura eo = [](const LectorJson& l) { return texto(l.enteroOpcional(u"k")); };
        const Lectura ts = [](const LectorJson& l) { return l.textos(u"k").join('|'); };
        QTest::newRow("texto") << QByteArray(R"({"k":"a"})") << t << "a";
        QTest::newRow("texto vacío") << QByteArray(R"({"k":""})") << t << "";
        QTest::newRow("texto ausente") << QByteArray(R"({})") << t << "falla en fila.k";
        QTest::newRow("texto null") << QByteArray(R"({"k":null})") << t << "falla en fila.k";
        QTest::newRow("texto numérico") << QByteArray(R"({"k":1})") << t << "falla en fila.k";
        QTest::newRow("opcional ausente") << QByteArray(R"({})") << to << "ninguno";
        QTest::newRow("opcional null") << QByteArray(R"({"k":null})") << to << "ninguno";
        QTest::newRow("opcional mal tipado") << QByteArray(R"({"k":false})") << to << "falla en fila.k";
        QTest::newRow("booleano") << QByteArray(R"({"k":true})") << b << "true";
        QTest::newRow("booleano como 1") << QByteArray(R"({"k":1})") << b << "falla en fila.k";
        QTest::newRow("booleano opcional null") << QByteArray(R"({"k":null})") << bo << "ninguno";
        QTest::newRow("número") << QByteArray(R"({"k":2.5})") << n << "2.5";
        QTest::newRow("número en texto") << QByteArray(R"({"k":"2.5"})") << n << "falla en fila.k";
        QTest::newRow("número opcional") << QByteArray(R"({"k":-3})") << no << "-3";
        // 9007199254740993 is 2^53 + 1, which a double can't hold; a reading that went through
        // double would give 9007199254740992.
        QTest::newRow("entero") << QByteArray(R"({"k":9007199254740993})") << e << "9007199254740993";
        QTest::newRow("entero con fracción") << QByteArray(R"({"k":2.5})") << e << "falla en fila.k";
        // 1e19 is a whole number but exceeds the qint64 maximum of about 9.22e18, and the optional
        // reader reports it as a failure, not as absent.
        QTest::newRow("entero fuera de 64 bits") << QByteArray(R"({"k":1e19})") << eo << "falla en fila.k";
        QTest::newRow("entero opcional ausente") << QByteArray(R"({})") << eo << "ninguno";
        QTest::newRow("lista de textos") << QByteArray(R"({"k":["a","b"]})") << ts << "a|b";
        QTest::newRow("lista con un null") << QByteArray(R"({"k":["a",null]})") << ts << "falla en fila.k[1]";
        QTest::newRow("texto en lugar de lista") << QByteArray(R"({"k":"a"})") << ts << "falla en fila.k";
        QTest::newRow("lista con un número") << QByteArray(R"({"k":[1]})") << ts << "falla en fila.k[0]";
    }
    void lecturas() {
        QFETCH(QByteArray, json);
        QFETCH(Lectura, leer);
        QFETCH(QString, esperado);
        // Malformed JSON gives an empty object here, so a typing slip in a row shows up as a
        // missing key. The second argument is the prefix of each path, hence "fila.k".
        const LectorJson l(QJsonDocument::fromJson(json).object(), "fila");
        QString obtenido;
        try {
            obtenido = leer(l);
        } catch (const ErrorDecodificacion& e) {
            obtenido = "falla en " + e.ruta();
        }
        QCOMPARE(obtenido, esperado);
    }

    void listaNombraCadaElemento() {
        // With no path given, the route starts at the key itself. The first element decodes; for
        // the second the callback receives "xs[1]" and its own reader adds ".v".
        const LectorJson l(QJsonDocument::fromJson(R"({"xs":[{"v":1},{"v":"dos"}]})").object());
        try {
            l.lista(u"xs", [](const QJsonValue& v, const QString& ruta) {
                return LectorJson(v, ruta).numero(u"v");
            });
            // Without this line a reader that accepted "dos" as a number would skip the catch and
            // pass.
            QFAIL("no falló");
        } catch (const ErrorDecodificacion& e) {
            QCOMPARE(e.ruta(), QString("xs[1].v"));
            QCOMPARE(e.descripcion(), QString("Datos no válidos en «xs[1].v»: se esperaba un número."));
        }
        // The constructor itself rejects a value that isn't an object, before a key is asked for.
        QVERIFY_THROWS_EXCEPTION(ErrorDecodificacion, LectorJson(QJsonValue("texto")));
    }
};

QTEST_GUILESS_MAIN(PruebaLectorJson)
#include "PruebaLectorJson.moc"
