// Rows read straight from their bytes must read as QJsonDocument and LectorJson read them: the same values,
// the same failures with the same paths, and whatever the quick reader does not take is left to
// QJsonDocument rather than read another way.
#include "SocialCore/ErrorDecodificacion.h"
#include "SocialCore/LectorCrudo.h"
#include "SocialCore/Red.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <functional>

namespace {

// What one call of a reader gave: its value as text, or its failure.
template <typename F> QString resultado(F llamada) {
    // Turning values and failures into text lets two readers be compared with a single equality,
    // path and reason included. The two prefixes keep a value from passing for a failure. Other
    // exceptions are not caught and reach the test.
    try {
        return QStringLiteral("= ") + llamada();
    } catch (const ErrorDecodificacion& e) {
        return QStringLiteral("fallo %1: %2").arg(e.ruta(), e.motivo());
    }
}

// The branch is picked by type at compile time, and what is left over is written as a number.
// Seventeen significant digits are enough to tell any two doubles apart. Dates are brought to UTC
// first, so the instant is compared and not the offset it was written with.
template <typename T> QString comoTexto(const T& v) {
    if constexpr (std::is_same_v<T, QString>)
        return u'"' + v + u'"';
    else if constexpr (std::is_same_v<T, QStringList>)
        return u'[' + v.join(u'|') + u']';
    else if constexpr (std::is_same_v<T, bool>)
        return v ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_same_v<T, QDateTime>)
        return v.toUTC().toString(Qt::ISODateWithMs);
    else if constexpr (std::is_same_v<T, Red>)
        return valor(v);
    else if constexpr (std::is_same_v<T, QList<Red>>)
        return u'[' + textosDeRedes(v).join(u'|') + u']';
    else
        return QString::number(v, 'g', 17);
}

// Overload resolution prefers this one for optionals. The word for an empty optional has no
// quotes, so it differs from a text with the same letters, which comes out quoted.
template <typename T> QString comoTexto(const std::optional<T>& v) {
    return v ? comoTexto(*v) : QStringLiteral("ninguno");
}

// Each call both readers have, by name, over one key.
template <typename L> QString llamar(const L& l, const QString& llamada, const QString& clave) {
    // Both readers go through this same chain, so a difference can only come from the reader. A
    // name without a branch ends in "?" for both and would compare as equal, so a call added to
    // comoLectorJson_data needs a branch here too.
    return resultado([&] {
        if (llamada == u"texto")
            return comoTexto(l.texto(clave));
        if (llamada == u"textoOpcional")
            return comoTexto(l.textoOpcional(clave));
        if (llamada == u"booleano")
            return comoTexto(l.booleano(clave));
        if (llamada == u"booleanoOpcional")
            return comoTexto(l.booleanoOpcional(clave));
        if (llamada == u"numero")
            return comoTexto(l.numero(clave));
        if (llamada == u"numeroOpcional")
            return comoTexto(l.numeroOpcional(clave));
        if (llamada == u"entero")
            return comoTexto(l.entero(clave));
        if (llamada == u"enteroOpcional")
            return comoTexto(l.enteroOpcional(clave));
        if (llamada == u"textos")
            return comoTexto(l.textos(clave));
        if (llamada == u"fechaOpcional")
            return comoTexto(l.fechaOpcional(clave));
        // The word template is needed because the type of l depends on L; without it the angle
        // bracket would be parsed as less-than.
        if (llamada == u"caso")
            return comoTexto(l.template caso<Red>(clave));
        if (llamada == u"casos")
            return comoTexto(l.template casos<Red>(clave));
        // The value is wrapped in an array because a QJsonDocument holds an array or an object,
        // not a loose value.
        if (llamada == u"requerido")
            return QString::fromUtf8(QJsonDocument(QJsonArray{l.requerido(clave)}).toJson());
        if (llamada == u"lista")
            return comoTexto(QStringList(l.lista(clave, [](const QJsonValue& v, const QString& ruta) {
                // The failure is raised with the path the reader passed in, so the path each
                // reader builds for an element is compared as well. For "mixta" that is the number
                // behind the first text.
                if (!v.isString())
                    LectorJson::fallar(ruta, QStringLiteral("no es texto"));
                return v.toString();
            })));
        return QStringLiteral("?");
    });
}

} // namespace

// FilasCrudas reads a whole array in one go and then hands out a LectorCrudo for each row. The
// first two tests hold it against QJsonDocument, whole objects at a time; comoLectorJson holds the
// single calls against LectorJson.
class PruebaLectorCrudo : public QObject {
    Q_OBJECT

private slots:
    // Pieces that are plain JSON are read quickly, and then hold what QJsonDocument finds in them; what the
    // quick reader turns down is left to QJsonDocument, which may take it or not.
    void comoQJsonDocument_data() {
        QTest::addColumn<QByteArray>("trozo");
        QTest::addColumn<bool>("rapido");
        // rapido is the answer expected from leer: true when the quick reader takes the piece
        // itself, false when it leaves it alone.
        const auto caso = [](const char* nombre, const QByteArray& trozo, bool rapido) {
            QTest::newRow(nombre) << trozo << rapido;
        };
        caso("vacío", "[]", true);
        caso("vacío con blancos", " [ \n\t] \r\n", true);
        caso("filas",
             "[{\"a\":\"x\",\"b\":null,\"c\":true,\"d\":false},\n{\"a\":\"y\",\"e\":[1,{\"f\":[]}]}]", true);
        caso("objeto vacío", "[{}, { }]", true);
        // The last two escapes are the halves of one surrogate pair and make a single character
        // beyond the first 65536.
        caso("escapes", "[{\"a\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u20AC\\ud83d\\ude00\"}]", true);
        // A lone half is accepted when written as an escape. The same half as raw UTF-8 bytes is
        // refused further down.
        caso("sustituto suelto escapado", "[{\"a\":\"\\ud800x\\udc00\"}]", true);
        // Characters of two, three and four bytes, then U+FFFF, the last one that fits in three.
        caso("UTF-8", "[{\"a\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbf\"}]", true);
        caso("clave no ASCII", "[{\"\xc3\xb1\":1}]", true);
        // The integers e and f are the two ends of the signed 64-bit range. The next value up is
        // taken because its ".0" makes it a floating-point number, and 4.9e-324 is the smallest
        // double above zero.
        caso("números",
             "[{\"a\":0,\"b\":-0,\"c\":-12.5e-3,\"d\":1E+2,\"e\":9223372036854775807,"
             "\"f\":-9223372036854775808,\"g\":9223372036854775808.0,\"h\":4.9e-324}]",
             true);
        // Elements that are not objects do not stop the array from being read; the refusal comes
        // later, when fila is asked for one.
        caso("filas que no son objetos", "[1,\"a\",[2],null]", true);
        // Taken by QJsonDocument, left to it.
        caso("número con punto al final", "[{\"a\":1.}]", false);
        caso("número con punto al principio", "[{\"a\":.5}]", false);
        caso("tabulador en un texto", "[{\"a\":\"x\ty\"}]", false);
        // One below the smallest signed 64-bit integer, and without a fraction or exponent that
        // would make it a double.
        caso("entero de más de 64 bits", "[{\"a\":-9223372036854775809}]", false);
        caso("escape desconocido", "[{\"a\":\"\\x\"}]", false);
        caso("clave repetida", "[{\"a\":1,\"b\":2,\"a\":3}]", false);
        // The escape spells a plain "a". Escapes are taken in values, as the rows above show, but
        // in a key they send the whole piece to QJsonDocument.
        caso("clave con escape", "[{\"\\u0061\":1}]", false);
        // Turned down by both.
        caso("UTF-8 roto", "[{\"a\":\"\xff\"}]", false);
        // Two bytes for U+0000, which fits in one; UTF-8 allows the shortest form only.
        caso("UTF-8 demasiado largo", "[{\"a\":\"\xc0\x80\"}]", false);
        // These bytes would spell U+D800, a surrogate, which UTF-8 may not carry. The next row's
        // would spell U+110000, one past the last code point.
        caso("sustituto en UTF-8", "[{\"a\":\"\xed\xa0\x80\"}]", false);
        caso("más allá de U+10FFFF", "[{\"a\":\"\xf4\x90\x80\x80\"}]", false);
        // The first byte promises three, but the closing quote stands where the third should be.
        caso("carácter cortado", "[{\"a\":\"\xe2\x82\"}]", false);
        caso("cero a la izquierda", "[{\"a\":01}]", false);
        caso("más", "[{\"a\":+1}]", false);
        caso("exponente vacío", "[{\"a\":1e}]", false);
        caso("desborde", "[{\"a\":1e400}]", false);
        // Too small for any double. It is refused rather than read as zero.
        caso("bajo el mínimo", "[{\"a\":1e-400}]", false);
        caso("literal cortado", "[{\"a\":tru}]", false);
        caso("coma final en objeto", "[{\"a\":1,}]", false);
        caso("coma final", "[{\"a\":1},]", false);
        caso("sin dos puntos", "[{\"a\" 1}]", false);
        caso("clave sin comillas", "[{a:1}]", false);
        caso("escape cortado", "[{\"a\":\"\\u00\"}]", false);
        caso("texto sin cerrar", "[{\"a\":\"x}]", false);
        caso("algo detrás", "[{\"a\":1}] x", false);
        // JSON has four blanks: space, tab, line feed and carriage return. A vertical tab is not
        // among them, even after the closing bracket.
        caso("tabulación vertical", "[{\"a\":1}]\v", false);
        caso("no es arreglo", "{\"a\":1}", false);
        // The brackets are balanced, and arrays within arrays are taken elsewhere, so the depth is
        // what sets this piece apart.
        caso("muy hondo", QByteArray(1000, '[') + QByteArray(1000, ']'), false);
    }
    void comoQJsonDocument() {
        QFETCH(QByteArray, trozo);
        QFETCH(bool, rapido);
        FilasCrudas filas;
        QCOMPARE(filas.leer(trozo), rapido);
        // For a piece turned down, the refusal is all that is checked; what QJsonDocument makes of
        // it is left open.
        if (!rapido)
            return;
        QJsonParseError error{};
        const QJsonArray qt = QJsonDocument::fromJson(trozo, &error).array();
        // Whatever the quick reader takes must be valid for QJsonDocument as well, or the
        // comparison below would mean nothing.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(filas.size(), qt.size());
        for (qsizetype i = 0; i < filas.size(); ++i) {
            // Asking for such a row throws from fila itself, with the path given by the caller; it
            // is not worked out from the index. ruta is there to give the lambda a text to return.
            if (!qt.at(i).isObject()) {
                QCOMPARE(resultado([&] { return filas.fila(i, QStringLiteral("t[0]")).ruta(); }),
                         QStringLiteral("fallo t[0]: se esperaba un objeto"));
                continue;
            }
            // objeto rebuilds the full row, so missing, extra and changed keys all show up in one
            // comparison.
            QCOMPARE(filas.fila(i, {}).objeto(), qt.at(i).toObject());
        }
    }

    // Rows broken at random: whatever the quick reader takes, QJsonDocument takes too and reads alike.
    void entradasAlAzar() {
        // Pieces likely to break something: structural characters, halves of tokens, a lone lead
        // byte, a raw surrogate and a control character.
        static const QByteArray piezas[] = {"{",
                                            "}",
                                            "[",
                                            "]",
                                            ",",
                                            ":",
                                            "\"",
                                            "\\",
                                            "\\u00e9",
                                            "\\ud800",
                                            " ",
                                            "\t",
                                            "1",
                                            "-",
                                            ".",
                                            "e",
                                            "0",
                                            "true",
                                            "null",
                                            "a",
                                            "\xc3\xa9",
                                            "\xc3",
                                            "\xed\xa0\x80",
                                            "\x01",
                                            "\"id\""};
        const QByteArray semilla =
            "[{\"id\":\"x\",\"n\":-1.5e3,\"l\":[\"a\",{\"b\":null}],\"s\":true},{\"t\":\"\\n\"}]";
        // The seed is fixed, so each run makes the same pieces and a failure can be repeated.
        QRandomGenerator azar(20261217);
        // The fuzz run asks for many more rounds than the ordinary one.
        const int vueltas = qEnvironmentVariableIntValue("PELMARO_FUZZ_VUELTAS");
        // One object serves all rounds, so anything left over from an earlier piece, taken or
        // refused, would show up as a difference.
        FilasCrudas filas;
        for (int n = 0; n < (vueltas > 0 ? vueltas : 20000); ++n) {
            QByteArray trozo = semilla;
            // The upper bound is not included, so each piece gets one to three edits.
            for (int k = azar.bounded(1, 4); k > 0; --k) {
                // The extra one allows a place right behind the last byte, where an insertion
                // appends. It also keeps the bound above zero should the piece ever become empty.
                const auto donde = qsizetype(azar.bounded(int(trozo.size()) + 1));
                const QByteArray& pieza = piezas[azar.bounded(int(std::size(piezas)))];
                switch (azar.bounded(3)) {
                case 0:
                    trozo.insert(donde, pieza);
                    break;
                case 1:
                    trozo.remove(donde, azar.bounded(1, 4));
                    break;
                default:
                    trozo.replace(donde, 1, pieza);
                    break;
                }
            }
            // Refusing is allowed at any time; the test is about what gets accepted.
            if (!filas.leer(trozo))
                continue;
            QJsonParseError error{};
            const QJsonArray qt = QJsonDocument::fromJson(trozo, &error).array();
            // The broken piece itself is printed, since a random round has no row name to find it
            // by.
            QVERIFY2(error.error == QJsonParseError::NoError, trozo.constData());
            QCOMPARE(filas.size(), qt.size());
            // Elements that are not objects are passed over because fila throws for them.
            for (qsizetype i = 0; i < filas.size(); ++i)
                if (qt.at(i).isObject())
                    QCOMPARE(filas.fila(i, {}).objeto(), qt.at(i).toObject());
        }
    }

    // Every call of the quick reader gives what LectorJson gives for the same row: the value, or the failure
    // with its path and reason.
    void comoLectorJson_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<QString>("clave");
        const char* llamadas[] = {"texto",  "textoOpcional",  "booleano", "booleanoOpcional",
                                  "numero", "numeroOpcional", "entero",   "enteroOpcional",
                                  "textos", "requerido",      "lista",    "fechaOpcional",
                                  "caso",   "casos"};
        // "falta" is missing from the row on purpose and "nulo" is there as null, so the two kinds
        // of absence are told apart.
        const char* claves[] = {
            "texto",    "vacio",   "nulo",   "falta",       "si",        "no",       "cero",         "entero",
            "fraccion", "grande",  "enorme", "exponente",   "lista",     "mixta",    "vacia",        "objeto",
            "escapes",  "momento", "dia",    "fechaMala",   "fechaRara", "fechaEsc", "fechaNoAscii", "red",
            "redMayus", "redEsc",  "redes",  "redesMixtas", "redNoAscii"};
        // Each call is tried on each key, 14 by 29, or 406 rows. Wrong pairings are wanted:
        // "booleano" on "lista" compares the failures.
        for (const char* l : llamadas)
            for (const char* c : claves)
                QTest::addRow("%s %s", l, c) << QString::fromLatin1(l) << QString::fromLatin1(c);
    }
    void comoLectorJson() {
        QFETCH(QString, llamada);
        QFETCH(QString, clave);
        const QByteArray fila =
            "[{\"texto\":\"hola\",\"vacio\":\"\",\"nulo\":null,\"si\":true,\"no\":false,\"cero\":-0,\n"
            "            "
            "\"entero\":42,\"fraccion\":2.5,\"grande\":9007199254740993,\"enorme\":1e19,\"exponente\":3e2,\n"
            "            \"lista\":[\"a\",\"b\"],\"mixta\":[\"a\",1],\"vacia\":[ "
            "],\"objeto\":{\"lista\":[1]},\"escapes\":\"a\\\"b\\\\c\\u00f1\",\n"
            // Dates and cases as they come, with escapes and other than ASCII where they may hide.
            "            \"momento\":\"2024-03-10T12:34:56.789-05:30\",\"dia\":\"2024-03-31\","
            "\"fechaMala\":\"2024-02-30\",\n"
            "            "
            "\"fechaRara\":\"2024-03-10T25:00:00Z\",\"fechaEsc\":\"2024-03-10T12:00:00\\u002B01:00\","
            "\"fechaNoAscii\":\"2024-03-10T12:00:00\xc2\xb1"
            "01:00\",\n"
            "            \"red\":\"tiktok\",\"redMayus\":\"TikTok\",\"redEsc\":\"\\u0078\","
            "\"redes\":[\"x\",\"otra\",\"linkedin\",\"x\"],\n"
            "            \"redesMixtas\":[\"x\",2],\"redNoAscii\":\"x\xc3\xb1\"}]";
        FilasCrudas filas;
        QVERIFY(filas.leer(fila));
        // The path is a label passed to both readers and need not match the index 0; it comes back
        // in the failures that are compared.
        const QString ruta = QStringLiteral("tabla[3]");
        const LectorJson qt(QJsonDocument::fromJson(fila).array().at(0), ruta);
        QCOMPARE(llamar(filas.fila(0, ruta), llamada, clave), llamar(qt, llamada, clave));
    }

    // A reader finds each key wherever it stands, in any order of asking, again and again.
    void ordenDeLasClaves() {
        FilasCrudas filas;
        QVERIFY(filas.leer("[{\"a\":\"1\",\"b\":\"2\",\"c\":\"3\"}]"));
        const LectorCrudo l = filas.fila(0, {});
        // The last key is asked for first, then the list goes forwards, repeats "b" and goes
        // backwards, so an answer may not depend on where the previous search ended.
        const QList<std::pair<QString, QString>> preguntas{{"c", "3"}, {"a", "1"}, {"b", "2"},
                                                           {"b", "2"}, {"a", "1"}, {"c", "3"}};
        for (const auto& [clave, valor] : preguntas)
            QCOMPARE(l.texto(clave), valor);
        QVERIFY(!l.contiene(u"d"));
        // A key outside ASCII is simply absent from a row whose keys are all ASCII.
        QVERIFY(!l.contiene(u"\u00f1"));
    }
};

QTEST_GUILESS_MAIN(PruebaLectorCrudo)
#include "PruebaLectorCrudo.moc"
