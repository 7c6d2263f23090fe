/*
 * Checks the defaults of a new card, the equality and hashing of cards and comments, the ids of
 * sub-items and the decoding of slides, links and to-dos. Equality cases copy one shared card,
 * alter at most one field and compare the copy with that card. Decoding cases encode the record
 * again, which leaves out the generated ids and so allows a comparison with a fixed object.
 * Further tests cover what that hides: the form of the ids, and that decoding a slide twice gives
 * two different ones.
 */
#include "SocialCore/Comentario.h"
#include "SocialCore/Publicacion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimeZone>

namespace {
QJsonValue json(const char* texto) {
    // Wrapped in an array so that bare values ("null", "5") parse too.
    return QJsonDocument::fromJson(QByteArray("[") + texto + "]").array().at(0);
}
} // namespace

Q_DECLARE_METATYPE(Publicacion)

class PruebaTarjeta : public QObject {
    Q_OBJECT

    const Publicacion base_ = [] {
        // Built once per test object, because `Lamina("uno")` gets a new id each time: the data
        // rows and the test body must share this very slide id for "copia" to be equal.
        Publicacion p{.id = "p1", .proyectoID = "pr", .titulo = "T"};
        p.laminas = {Lamina("uno")};
        p.revisionClaude = RevisionClaude{.veredicto = "lista"};
        p.creada = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
        return p;
    }();

private slots:
    void tarjetaNuevaTomaLosValoresPorDefecto() {
        // Taken before the card is made, so that the default `creada` can be checked as falling
        // between this moment and a reading taken afterwards.
        const QDateTime antes = QDateTime::currentDateTime();
        const Publicacion p{.id = "p1", .proyectoID = "pr", .titulo = ""};
        QCOMPARE(p.estado, EstadoPub::idea);
        QCOMPARE(p.formato, FormatoPub::carrusel);
        QCOMPARE(p.redes, QList<Red>{Red::instagram});
        QVERIFY(!p.fechaSalida && !p.entrega && !p.responsableID && !p.revisorID);
        QVERIFY(p.pilar.isEmpty() && p.pedido.isEmpty() && p.texto.isEmpty() && p.hashtags.isEmpty());
        QVERIFY(p.enlaceDiseno.isEmpty() && p.enlacePublicado.isEmpty());
        QVERIFY(p.primerasLineas.isEmpty() && p.laminas.isEmpty() && p.enlaces.isEmpty());
        QVERIFY(p.archivos.isEmpty() && p.pendientes.isEmpty());
        QVERIFY(!p.revisionClaude && !p.orden && !p.autorID);
        QVERIFY(p.creada >= antes && p.creada <= QDateTime::currentDateTime());
    }

    // Equality and hashing reach every field, the sub-items' ids and the nested review included.
    void igualdad_data() {
        QTest::addColumn<Publicacion>("otra");
        QTest::addColumn<bool>("igual");
        QTest::newRow("copia") << base_ << true;
        Publicacion mismoInstante = base_;
        // QDateTime compares instants: 10:00 UTC and 19:00 in Tokyo are equal, and the hash must
        // then agree too.
        mismoInstante.creada = base_.creada.toTimeZone(QTimeZone("Asia/Tokyo"));
        QTest::newRow("mismo instante en otra zona") << mismoInstante << true;
        Publicacion otraCreada = base_;
        otraCreada.creada = base_.creada.addMSecs(1);
        QTest::newRow("solo cambia creada") << otraCreada << false;
        Publicacion otraLamina = base_;
        // The text stays "uno"; a new id alone is enough to make the cards differ.
        otraLamina.laminas[0].id = Identificador::nuevoSubelemento();
        QTest::newRow("solo cambia el id de una lámina") << otraLamina << false;
        Publicacion otraRevision = base_;
        otraRevision.revisionClaude->fecha = "2024-05-02";
        QTest::newRow("solo cambia la fecha de la revisión") << otraRevision << false;
        Publicacion conOrden = base_;
        // A set value of 0 must not be confused with no value, either in equality or in the hash.
        conOrden.orden = 0.0;
        QTest::newRow("orden 0 no es ninguno") << conOrden << false;
        Publicacion otraRed = base_;
        otraRed.redes = {Red::instagram, Red::instagram};
        QTest::newRow("redes repetidas") << otraRed << false;
        Publicacion otroPendiente = base_;
        otroPendiente.pendientes = {Pendiente("a", true)};
        QTest::newRow("un pendiente más") << otroPendiente << false;
    }
    void igualdad() {
        QFETCH(Publicacion, otra);
        QFETCH(bool, igual);
        QCOMPARE(otra == base_, igual);
        // Equal cards must hash alike under the same seed, or QSet and QHash would miss them.
        // Unequal ones could collide in principle; these rows require that they don't.
        if (igual)
            QCOMPARE(qHash(otra, 7), qHash(base_, 7));
        else
            QVERIFY(qHash(otra, 7) != qHash(base_, 7));
    }

    void comentarioGuardaSusCampos() {
        const QDateTime t = QDateTime::currentDateTime();
        const Comentario a{.id = "c",
                           .publicacionID = "p",
                           .autorID = std::nullopt,
                           .texto = "x",
                           .tipo = Comentario::Tipo::cambio,
                           .resuelto = false,
                           .creado = t};
        Comentario b = a;
        QCOMPARE(a, b);
        b.resuelto = true;
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
    }

    void subelementosNuevosTienenIdEnMayusculas() {
        static const QRegularExpression forma(
            "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
        // Sub-items use upper-case ids, unlike `Identificador::nuevo()` below, which gives lower
        // case; code that compares ids as text has to respect that difference.
        for (const QString& id : {Lamina("a").id, Enlace("t", "u").id, Pendiente("t", true).id})
            QVERIFY2(forma.match(id).hasMatch(), qPrintable(id));
        QVERIFY(QRegularExpression("^[0-9a-f-]{36}$").match(Identificador::nuevo()).hasMatch());
        QVERIFY(Lamina("a").id != Lamina("a").id);
    }

    // Decoding the slides, links and to-dos of a card fills in a default for each missing or mistyped key.
    void decodificarSubelementos_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QJsonObject>("esperado"); // the record encoded back; empty when decoding fails
        // The "X" in the JSON doesn't come back: encoding a slide writes only its text.
        QTest::newRow("lámina") << "Lamina"
                                << R"({"texto":"Hola","id":"X"})" << QJsonObject{{"texto", "Hola"}};
        QTest::newRow("lámina vacía") << "Lamina"
                                      << "{}" << QJsonObject{{"texto", ""}};
        // A slide forgives a null or bare value and comes out empty, while a link or to-do that
        // isn't an object fails, as later rows show.
        QTest::newRow("lámina null") << "Lamina"
                                     << "null" << QJsonObject{{"texto", ""}};
        QTest::newRow("lámina de un texto suelto") << "Lamina"
                                                   << R"("Hola")" << QJsonObject{{"texto", ""}};
        QTest::newRow("lámina con número") << "Lamina"
                                           << R"({"texto":5})" << QJsonObject{{"texto", ""}};
        QTest::newRow("enlace") << "Enlace"
                                << R"({"titulo":"Drive","url":"https://x"})"
                                << QJsonObject{{"titulo", "Drive"}, {"url", "https://x"}};
        QTest::newRow("enlace con título numérico y sin url")
            << "Enlace"
            << R"({"titulo":5})" << QJsonObject{{"titulo", ""}, {"url", ""}};
        QTest::newRow("enlace null falla") << "Enlace"
                                           << "null" << QJsonObject{};
        QTest::newRow("enlace de un texto falla") << "Enlace"
                                                  << R"("https://x")" << QJsonObject{};
        QTest::newRow("pendiente solo con texto")
            << "Pendiente"
            << R"({"texto":"Grabar"})" << QJsonObject{{"texto", "Grabar"}, {"hecho", false}};
        QTest::newRow("pendiente hecho")
            << "Pendiente"
            << R"({"texto":"a","hecho":true})" << QJsonObject{{"texto", "a"}, {"hecho", true}};
        // Only a JSON true counts as done; the number 1 is mistyped and takes the default, false.
        QTest::newRow("pendiente con hecho 1")
            << "Pendiente"
            << R"({"texto":"a","hecho":1})" << QJsonObject{{"texto", "a"}, {"hecho", false}};
        QTest::newRow("pendiente de una lista falla") << "Pendiente"
                                                      << "[]" << QJsonObject{};
    }
    void decodificarSubelementos() {
        QFETCH(QString, tipo);
        QFETCH(QString, json);
        QFETCH(QJsonObject, esperado);
        // The `::` reaches the helper function, since QFETCH has just declared a local variable of
        // the same name.
        const QJsonValue v = ::json(json.toUtf8().constData());
        // A lambda puts off the decoding until it is called inside the macro that expects the
        // exception or compares the result.
        const auto codificar = [&]() -> QJsonObject {
            if (tipo == "Lamina")
                return Lamina::desdeJson(v).aJson();
            if (tipo == "Enlace")
                return Enlace::desdeJson(v, "enlaces[0]").aJson();
            return Pendiente::desdeJson(v, "pendientes[0]").aJson();
        };
        // Each successful encoding has at least one key, so an empty object is free to mark the
        // failing rows.
        if (esperado.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ErrorDecodificacion, codificar());
            return;
        }
        QCOMPARE(codificar(), esperado);
    }

    void decodificarDosVecesDaDosLaminasDistintas() {
        const QJsonValue v = json(R"({"texto":"Hola"})");
        const Lamina a = Lamina::desdeJson(v);
        const Lamina b = Lamina::desdeJson(v);
        QCOMPARE(a.texto, b.texto);
        QVERIFY(a.id != b.id);
        QVERIFY(a != b);
        // The repeated `a` is stored once and `b` stays apart, although both hold the same text.
        QCOMPARE(QSet<Lamina>({a, b, a}).size(), 2);
    }

    void elErrorNombraLaRuta() {
        try {
            // A default QJsonValue is null, not an object, so the link fails and the error carries
            // the path it was given, unchanged.
            Enlace::desdeJson(QJsonValue(), "archivos[3]");
            QFAIL("no falló");
        } catch (const ErrorDecodificacion& e) {
            QCOMPARE(e.ruta(), QString("archivos[3]"));
            QVERIFY(e.descripcion().contains("archivos[3]"));
        }
    }
};

QTEST_GUILESS_MAIN(PruebaTarjeta)
#include "PruebaTarjeta.moc"
