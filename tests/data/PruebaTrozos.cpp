// A table read cut into pieces of rows and decoded on the thread pool: the pieces, the order of the records,
// the error of the first faulty row, bodies that are no array of rows, and sub-item ids drawn on several
// threads.
#include "Esperar.h"
#include "SocialCore/Identificador.h"
#include "SocialData/FilaComentario.h"
#include "SocialData/FilasEnParalelo.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QUuid>

namespace {

// `n` comment rows as the backend sends them; `faltaResuelto` names rows that lack the required `resuelto`.
QByteArray comentarios(int n, QList<int> faltaResuelto = {}) {
    QByteArray r = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            r += ",\n";
        r += QStringLiteral("{\"id\":\"C%1\",\"publicacion_id\":\"P\",\"autor_id\":null,\"texto\":\"uno, "
                            "[dos] {tres} \\\"%1\\\" \\\\\","
                            "\"tipo\":\"comentario\"%2,\"creado\":\"2024-01-01T00:00:00Z\"}")
                 .arg(i)
                 .arg(faltaResuelto.contains(i) ? QString() : QStringLiteral(",\"resuelto\":false"))
                 .toUtf8();
    }
    return r + "]";
}

// `n` rows without escapes, whose texts hold what ends a row outside a text.
QByteArray sinEscapes(int n) {
    QByteArray r = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            r += i % 3 ? "," : " ,\n";
        r += QStringLiteral(
                 "{\"id\":\"C%1\",\"texto\":\"uno, [dos] {tres}]\",\"l\":[1,{\"b\":[\"]\"]}],\"n\":null}")
                 .arg(i)
                 .toUtf8();
    }
    return r + "]";
}

// The rows of `cuerpo` handed in `paso` bytes at a time, the pieces joined again (where they are cut depends
// on how the bytes come), and how it ended; of a broken body only that, since the pieces that went out
// before the fault was seen depend on how the bytes came too.
QByteArray cortadoDeAPoco(const QByteArray& cuerpo, qsizetype paso) {
    TrozosJson t(300);
    QList<TrozosJson::Trozo> trozos;
    for (qsizetype i = 0; i < cuerpo.size(); i += paso)
        trozos.append(t.agregar(cuerpo.mid(i, paso)));
    const auto resto = t.terminar();
    if (resto)
        trozos.append(*resto);
    if (!resto)
        return "roto";
    QByteArrayList r;
    for (const TrozosJson::Trozo& trozo : trozos)
        r.append(trozo.json.sliced(1).chopped(1));
    return r.join(',');
}

QCoro::Task<QList<Comentario>> leer(QByteArray cuerpo) {
    return FilasEnParalelo::convertir<Comentario>(
        std::move(cuerpo), QStringLiteral("comentarios"),
        [](const auto& lector) { return FilaComentario::desde(lector).modelo(); });
}

} // namespace

class PruebaTrozos : public QObject {
    Q_OBJECT

    // Every piece is an array that parses; together they hold the rows of the body, in order.
    static void comprobarFilas(const QList<TrozosJson::Trozo>& trozos, const QByteArray& cuerpo) {
        QJsonArray juntas;
        for (const TrozosJson::Trozo& t : trozos) {
            QCOMPARE(t.primera, juntas.size());
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(t.json, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QVERIFY(doc.isArray());
            for (const QJsonValue& v : doc.array())
                juntas.append(v);
        }
        QCOMPARE(juntas, QJsonDocument::fromJson(cuerpo).array());
    }

private slots:
    // Every piece is an array of whole rows; together they are the rows of the body, in order.
    void partirGuardaLasFilas_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<qsizetype>("tamano");
        QTest::addColumn<int>("trozos");
        QTest::newRow("vacío") << QByteArray("[]") << qsizetype(1) << 1;
        QTest::newRow("una fila") << QByteArray(" [ {\"a\":1} ] \n") << qsizetype(1) << 1;
        QTest::newRow("comas dentro de textos y anidadas")
            << QByteArray("[{\"a\":\"x,]}\\\"y,\"},[1,[2,3]],\"z\\\\\",{\"b\":{\"c\":[4,5]}}]")
            << qsizetype(1) << 4;
        QTest::newRow("trozos de varias filas") << comentarios(100) << qsizetype(1000) << 0;
        QTest::newRow("más grande que el cuerpo") << comentarios(10) << qsizetype(1 << 20) << 1;
    }
    void partirGuardaLasFilas() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(qsizetype, tamano);
        QFETCH(int, trozos);
        const QList<TrozosJson::Trozo> r = TrozosJson::partir(cuerpo, tamano);
        if (trozos > 0)
            QCOMPARE(r.size(), trozos);
        else
            QVERIFY(r.size() > 1);
        comprobarFilas(r, cuerpo);
    }

    // The body as it arrives, in bytes of any size: a boundary may fall inside a text, right after a
    // backslash, between a row and its comma. The pieces hold the same rows as the body.
    void agregarPorPartes_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::newRow("escapes y anidados")
            << QByteArray(" [{\"a\":\"x,]}\\\"y,\"},[1,[2,3]],\"z\\\\\",{\"b\":{\"c\":[4,5]}},7 ]\n");
        QTest::newRow("filas de comentarios") << comentarios(300);
        QTest::newRow("vacío") << QByteArray("[ ]");
    }
    void agregarPorPartes() {
        QFETCH(QByteArray, cuerpo);
        for (qsizetype paso : {1, 2, 3, 7, 64, 4096}) {
            TrozosJson t(200);
            QList<TrozosJson::Trozo> r;
            for (qsizetype i = 0; i < cuerpo.size(); i += paso) {
                r.append(t.agregar(cuerpo.mid(i, paso)));
                // A buffer handed back holds later pieces with nothing of what it held before.
                QByteArray usado;
                usado.reserve(128 * 1024);
                usado.append("{\"viejo\":1},");
                t.devolver(std::move(usado));
            }
            const auto resto = t.terminar();
            QVERIFY2(resto, qPrintable(QString::number(paso)));
            r.append(*resto);
            comprobarFilas(r, cuerpo);
        }
        // Read from a device as the network's replies are, in reads as large as a piece.
        QBuffer origen(&cuerpo);
        QVERIFY(origen.open(QIODevice::ReadOnly));
        TrozosJson t(200);
        QList<TrozosJson::Trozo> r = t.leerDe(origen);
        QCOMPARE(origen.bytesAvailable(), 0);
        const auto resto = t.terminar();
        QVERIFY(resto);
        r.append(*resto);
        comprobarFilas(r, cuerpo);
    }

    // The whole rows of a delivery go out with it once they make an eighth of a piece, so that little is left
    // after the last byte; fewer wait for the next bytes.
    void lasFilasSalenAlLlegar() {
        const QByteArray cuerpo = comentarios(4);
        const qsizetype tercera = cuerpo.indexOf("{\"id\":\"C2\"");
        const qsizetype fila = tercera / 2;
        TrozosJson t(fila * 8 * 3 / 2); // an eighth of a piece is one row and a half
        QVERIFY(t.agregar(cuerpo.first(fila + 10)).isEmpty());
        const QList<TrozosJson::Trozo> dos = t.agregar(cuerpo.sliced(fila + 10, tercera + 10 - (fila + 10)));
        QCOMPARE(dos.size(), 1);
        QCOMPARE(dos.at(0).primera, 0);
        QCOMPARE(QJsonDocument::fromJson(dos.at(0).json).array().size(), 2);
        QList<TrozosJson::Trozo> todos = dos;
        todos.append(t.agregar(cuerpo.sliced(tercera + 10)));
        const auto resto = t.terminar();
        QVERIFY(resto);
        todos.append(*resto);
        QCOMPARE(todos.at(1).primera, 2);
        comprobarFilas(todos, cuerpo);
    }

    // Bytes handed in together are followed 64 at a time where no backslash is among them; one at a time they
    // go byte by byte. Bodies broken at random are cut alike either way.
    void porBloquesComoByteAByte() {
        static const QByteArray piezas[] = {"{",  "}",    "[", "]",  ",", "\"",
                                            "\\", "\\\"", " ", "\n", "x", "\"a,]}\""};
        const QByteArray semillas[] = {sinEscapes(12), comentarios(6)};
        QRandomGenerator azar(20261217);
        const int vueltas = qEnvironmentVariableIntValue("PELMARO_FUZZ_VUELTAS");
        for (int n = 0; n < (vueltas > 0 ? vueltas : 300); ++n) {
            QByteArray cuerpo = semillas[n % 2];
            for (int k = azar.bounded(0, 4); k > 0; --k) {
                const auto donde = qsizetype(azar.bounded(int(cuerpo.size()) + 1));
                const QByteArray& pieza = piezas[azar.bounded(int(std::size(piezas)))];
                if (azar.bounded(2))
                    cuerpo.insert(donde, pieza);
                else
                    cuerpo.remove(donde, azar.bounded(1, 3));
            }
            const QByteArray byteAByte = cortadoDeAPoco(cuerpo, 1);
            QCOMPARE(cortadoDeAPoco(cuerpo, cuerpo.size() + 1), byteAByte);
            QCOMPARE(cortadoDeAPoco(cuerpo, 100), byteAByte);
        }
        // Unbroken, the rows are those of the body.
        for (const QByteArray& cuerpo : semillas)
            comprobarFilas(TrozosJson::partir(cuerpo, 300), cuerpo);
    }

    // However the bytes come, a broken array is found, and what is no array comes back whole.
    void agregarPorPartesRoto_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("entero");
        QTest::newRow("texto sin cerrar") << QByteArray("[{\"a\":\"x,1},{\"b\":2}]") << false;
        QTest::newRow("corchete de más") << QByteArray("[{\"a\":1}],[{\"b\":2}]") << false;
        QTest::newRow("llave por corchete") << QByteArray("[{\"a\":1}}") << false;
        QTest::newRow("coma final") << QByteArray("[{\"a\":1},{\"b\":2},]") << false;
        QTest::newRow("coma sola") << QByteArray("[,]") << false;
        QTest::newRow("algo detrás") << QByteArray("[1] x") << false;
        QTest::newRow("cortado") << comentarios(300).chopped(40) << false;
        QTest::newRow("objeto") << QByteArray(" {\"a\":[1,2]}") << true;
        QTest::newRow("nada") << QByteArray(" \n") << true;
    }
    void agregarPorPartesRoto() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, entero);
        for (qsizetype paso : {1, 3, 4096}) {
            TrozosJson t(100);
            for (qsizetype i = 0; i < cuerpo.size(); i += paso)
                t.agregar(cuerpo.mid(i, paso));
            const auto resto = t.terminar();
            QCOMPARE(resto.has_value(), entero);
            if (entero) {
                QCOMPARE(resto->size(), 1);
                QCOMPARE(resto->at(0).json, cuerpo);
            }
        }
    }

    // What is no well-formed array stays one piece, so that its parse reports the fault.
    void partirDejaEnteroLoQueNoEsArreglo_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::newRow("vacío") << QByteArray();
        QTest::newRow("objeto") << QByteArray("{\"a\":[1,2]}");
        QTest::newRow("texto sin cerrar") << QByteArray("[{\"a\":\"x,1},{\"b\":2}]");
        QTest::newRow("corchete de más") << QByteArray("[{\"a\":1}],[{\"b\":2}]");
        QTest::newRow("coma final") << QByteArray("[{\"a\":1},{\"b\":2},]");
    }
    void partirDejaEnteroLoQueNoEsArreglo() {
        QFETCH(QByteArray, cuerpo);
        const QList<TrozosJson::Trozo> r = TrozosJson::partir(cuerpo, 1);
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.at(0).json, cuerpo);
    }

    void convertirGuardaElOrden() {
        const QList<Comentario> r = esperar(leer(comentarios(5000)));
        QCOMPARE(r.size(), 5000);
        for (int i = 0; i < r.size(); ++i)
            QCOMPARE(r.at(i).id, QStringLiteral("c%1").arg(i));
        QCOMPARE(r.at(4321).texto, QStringLiteral("uno, [dos] {tres} \"4321\" \\"));
    }

    // A piece the quick reader leaves to QJsonDocument (a raw tab in a text) is read all the same, in order
    // with the pieces around it.
    void convertirLoQueSoloTomaQJsonDocument() {
        QByteArray cuerpo = comentarios(3000);
        cuerpo.replace("\"texto\":\"uno, [dos] {tres} \\\"1700\\\"",
                       "\"texto\":\"uno,\t[dos] {tres} \\\"1700\\\"");
        const QList<Comentario> r = esperar(leer(cuerpo));
        QCOMPARE(r.size(), 3000);
        QCOMPARE(r.at(1700).texto, QStringLiteral("uno,\t[dos] {tres} \"1700\" \\"));
        QCOMPARE(r.at(1701).texto, QStringLiteral("uno, [dos] {tres} \"1701\" \\"));
        QCOMPARE(r.at(2999).id, QStringLiteral("c2999"));
    }

    // The first faulty row in table order wins, named by its index in the whole table, in whichever piece it
    // is.
    void convertirFallaConLaPrimeraFilaMala() {
        const ErrorDecodificacion e = fallo<ErrorDecodificacion>(leer(comentarios(5000, {4000, 2500})));
        QCOMPARE(e.ruta(), QStringLiteral("comentarios[2500].resuelto"));
    }

    // Each pool thread draws sub-item ids from a generator of its own: no two threads may draw the same ids.
    void idsDeSubelementosDistintosEntreHilos() {
        QList<QFuture<QStringList>> hilos;
        for (int h = 0; h < 8; ++h)
            hilos.append(QtConcurrent::run([] {
                QStringList ids;
                for (int i = 0; i < 5000; ++i)
                    ids.append(Identificador::nuevoSubelemento());
                return ids;
            }));
        QSet<QString> todos;
        for (QFuture<QStringList>& h : hilos)
            for (const QString& id : h.result()) {
                QVERIFY(!QUuid::fromString(id).isNull());
                todos.insert(id);
            }
        QCOMPARE(todos.size(), 8 * 5000);
    }

    void convertirRechazaLoQueNoEsUnaLista_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::newRow("vacío") << QByteArray();
        QTest::newRow("objeto") << QByteArray("{\"id\":\"x\"}");
        QTest::newRow("no es JSON") << QByteArray("<html>");
        QTest::newRow("coma final") << comentarios(3000).chopped(1) + ",]";
        QTest::newRow("fila cortada") << comentarios(3000).chopped(40);
        QTest::newRow("dos comas") << comentarios(3000).replace("},\n{\"id\":\"C1500\"",
                                                                "},,{\"id\":\"C1500\"");
    }
    void convertirRechazaLoQueNoEsUnaLista() {
        QFETCH(QByteArray, cuerpo);
        QCOMPARE(fallo<ErrorServidor>(leer(cuerpo)).tipo(), ErrorServidor::Tipo::Decodificacion);
    }
};

QTEST_GUILESS_MAIN(PruebaTrozos)
#include "PruebaTrozos.moc"
