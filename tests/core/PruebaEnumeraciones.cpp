/*
 * Pins the order, raw texts, labels and JSON forms of the enumerations, which other data may rely
 * on as written. The small templates go through each enumeration's own listing and lookup, and
 * turn the outcome into plain strings. In the table tests the data functions already call the code
 * under test, so the test functions have nothing left to do but compare two columns.
 */
#include "SocialCore/Auditoria.h"
#include "SocialCore/ColorProyecto.h"
#include "SocialCore/Comentario.h"
#include "SocialCore/EstadoPub.h"
#include "SocialCore/FormatoPub.h"
#include "SocialCore/Red.h"

#include <QJsonValue>
#include <QTest>

namespace {
// The cases of `E` as their raw texts, in `todos` order.
template <typename E> QStringList crudos() {
    QStringList r;
    for (E e : todos<E>())
        r << valor(e);
    return r;
}

// Name and symbol or short code of the case whose raw text is `crudo`, through the enumeration's own lookup.
template <typename E, typename F> QStringList rotulosDe(const QString& crudo, F extra) {
    const auto e = desdeValor<E>(crudo);
    // Going from raw text to case and then to label tests the lookup as well. An unknown text
    // gives an empty list, which cannot equal an expected pair, so the row fails with a comparison
    // instead of dereferencing nothing.
    if (!e)
        return {};
    return {nombre(*e), extra(*e)};
}

// Goes to the case and back to its raw text, so a hit must return the very text that was asked
// for. "ninguno" is free to mean a miss because no enumeration listed in orden_data has it as a
// raw text.
template <typename E> QString buscar(QStringView texto) {
    const auto e = desdeValor<E>(texto);
    return e ? valor(*e) : QStringLiteral("ninguno");
}
} // namespace

class PruebaEnumeraciones : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data before the slot of the same name, which then runs once
    // for each row.
    void orden_data() {
        QTest::addColumn<QStringList>("obtenido");
        QTest::addColumn<QStringList>("esperado");
        // By its row name this order is also that of the board's columns, so moving a case is more
        // than a cosmetic change.
        QTest::newRow("EstadoPub: columnas del tablero")
            << crudos<EstadoPub>()
            << QStringList{"idea", "grabado", "editando", "revision", "aprobado", "programado", "publicado"};
        QTest::newRow("FormatoPub") << crudos<FormatoPub>()
                                    << QStringList{"carrusel", "reel", "foto", "historia", "video"};
        QTest::newRow("Red") << crudos<Red>()
                             << QStringList{"instagram", "facebook", "tiktok",    "youtube", "threads",
                                            "x",         "linkedin", "pinterest", "whatsapp"};
        QTest::newRow("Comentario::Tipo")
            << crudos<Comentario::Tipo>() << QStringList{"comentario", "cambio", "aprobado"};
        QTest::newRow("Auditoria::Estado")
            << crudos<Auditoria::Estado>() << QStringList{"borrador", "analizando", "lista", "error"};
        QTest::newRow("ColorProyecto")
            << crudos<ColorProyecto>()
            << QStringList{"rojo", "naranja", "amarillo", "verde", "menta",  "cian",
                           "azul", "indigo",  "morado",   "rosa",  "marron", "gris"};
    }
    void orden() {
        // The name and type given to QFETCH must agree with a column added in the data function,
        // or the test aborts.
        QFETCH(QStringList, obtenido);
        QFETCH(QStringList, esperado);
        QCOMPARE(obtenido, esperado);
    }

    void rotulos_data() {
        QTest::addColumn<QStringList>("obtenido");
        QTest::addColumn<QStringList>("esperado");
        // simbolo is called for two enumerations, so its bare name could not be passed as the
        // extra argument; the lambda settles which one is meant.
        const auto estado = [](const QString& c) {
            return rotulosDe<EstadoPub>(c, [](EstadoPub e) { return simbolo(e); });
        };
        const auto formato = [](const QString& c) {
            return rotulosDe<FormatoPub>(c, [](FormatoPub f) { return simbolo(f); });
        };
        // Networks are paired with their short code, where the other two enumerations give a
        // symbol name.
        const auto red = [](const QString& c) { return rotulosDe<Red>(c, [](Red r) { return corto(r); }); };
        QTest::newRow("idea") << estado("idea") << QStringList{"Idea", "lightbulb"};
        QTest::newRow("grabado") << estado("grabado") << QStringList{"Grabado", "camera"};
        QTest::newRow("editando") << estado("editando") << QStringList{"Editando", "wand.and.stars"};
        // The raw text has no accent and the label has one, so a label cannot be made by just
        // raising the first letter.
        QTest::newRow("revision lleva acento al mostrarse")
            << estado("revision") << QStringList{"Revisión", "eye"};
        QTest::newRow("aprobado") << estado("aprobado") << QStringList{"Aprobado", "checkmark.seal"};
        QTest::newRow("programado") << estado("programado") << QStringList{"Programado", "clock"};
        QTest::newRow("publicado") << estado("publicado") << QStringList{"Publicado", "paperplane"};
        QTest::newRow("carrusel") << formato("carrusel") << QStringList{"Carrusel", "square.stack"};
        QTest::newRow("reel") << formato("reel") << QStringList{"Reel", "play.rectangle"};
        QTest::newRow("foto") << formato("foto") << QStringList{"Foto", "photo"};
        QTest::newRow("historia") << formato("historia") << QStringList{"Historia", "circle.dashed"};
        QTest::newRow("video") << formato("video") << QStringList{"Video", "film"};
        QTest::newRow("instagram") << red("instagram") << QStringList{"Instagram", "IG"};
        QTest::newRow("facebook") << red("facebook") << QStringList{"Facebook", "FB"};
        QTest::newRow("tiktok") << red("tiktok") << QStringList{"TikTok", "TT"};
        QTest::newRow("youtube") << red("youtube") << QStringList{"YouTube", "YT"};
        QTest::newRow("threads") << red("threads") << QStringList{"Threads", "TH"};
        QTest::newRow("x: una sola letra") << red("x") << QStringList{"X", "X"};
        QTest::newRow("linkedin: IN") << red("linkedin") << QStringList{"LinkedIn", "IN"};
        QTest::newRow("pinterest") << red("pinterest") << QStringList{"Pinterest", "PI"};
        // The label says more than the network's name, again out of reach of any rule that works
        // on the raw text.
        QTest::newRow("whatsapp es un canal") << red("whatsapp") << QStringList{"Canal de WhatsApp", "WA"};
    }
    void rotulos() {
        QFETCH(QStringList, obtenido);
        QFETCH(QStringList, esperado);
        QCOMPARE(obtenido, esperado);
    }

    // Raw texts match exactly: case and accents count.
    void desdeTextoExacto_data() {
        QTest::addColumn<QString>("obtenido");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("revision") << buscar<EstadoPub>(u"revision") << "revision";
        // A single capital letter is enough to miss, although the text differs from the raw one in
        // nothing else.
        QTest::newRow("Revision") << buscar<EstadoPub>(u"Revision") << "ninguno";
        QTest::newRow("revisión") << buscar<EstadoPub>(u"revisión") << "ninguno";
        // The blank at the end counts too: the lookup does not trim.
        QTest::newRow("con espacio") << buscar<FormatoPub>(u"reel ") << "ninguno";
        QTest::newRow("vacío") << buscar<Red>(u"") << "ninguno";
        QTest::newRow("Cambio") << buscar<Comentario::Tipo>(u"Cambio") << "ninguno";
        QTest::newRow("Lista") << buscar<Auditoria::Estado>(u"Lista") << "ninguno";
        QTest::newRow("lista") << buscar<Auditoria::Estado>(u"lista") << "lista";
        // Colours are as strict as the rest in this lookup. Their tolerance belongs to the JSON
        // conversion tested in json, where an unknown name gives naranja.
        QTest::newRow("Azul") << buscar<ColorProyecto>(u"Azul") << "ninguno";
    }
    void desdeTextoExacto() {
        QFETCH(QString, obtenido);
        QFETCH(QString, esperado);
        QCOMPARE(obtenido, esperado);
    }

    void json() {
        QCOMPARE(enumeracionAJson(EstadoPub::revision), QJsonValue("revision"));
        QCOMPARE(enumeracionDesdeJson<Red>(QJsonValue("tiktok")), Red::tiktok);
        QCOMPARE(enumeracionDesdeJson<Comentario::Tipo>(QJsonValue("cambio")), Comentario::Tipo::cambio);
        // Strict for the card enumerations, tolerant of unknown names only for the colour.
        QVERIFY_THROWS_EXCEPTION(ErrorDecodificacion, enumeracionDesdeJson<EstadoPub>(QJsonValue("Idea")));
        // A number is refused even for an enumeration with that many cases; it is not taken as a
        // position.
        QVERIFY_THROWS_EXCEPTION(ErrorDecodificacion, enumeracionDesdeJson<FormatoPub>(QJsonValue(3)));
        // A default QJsonValue is null, which counts as a failure and not as an absent network.
        QVERIFY_THROWS_EXCEPTION(ErrorDecodificacion, enumeracionDesdeJson<Red>(QJsonValue()));
        // An unknown colour name falls back to naranja, so a card with a colour this program does
        // not know can still be read.
        QCOMPARE(enumeracionDesdeJson<ColorProyecto>(QJsonValue("fucsia")), ColorProyecto::naranja);
        QCOMPARE(enumeracionDesdeJson<ColorProyecto>(QJsonValue("azul")), ColorProyecto::azul);
        // The fallback covers unknown names, not wrong types: a number still throws.
        QVERIFY_THROWS_EXCEPTION(ErrorDecodificacion, enumeracionDesdeJson<ColorProyecto>(QJsonValue(2)));
    }

    void redesDesdeTextosDejaFueraLasDesconocidas() {
        // "Instagram" is dropped for its capital letter and "mastodon" for being unknown. The
        // order stays and the repeated "x" is kept, so five texts give three networks.
        QCOMPARE(redesDesdeTextos({"x", "Instagram", "x", "mastodon", "youtube"}),
                 (QList<Red>{Red::x, Red::x, Red::youtube}));
        QCOMPARE(textosDeRedes({Red::whatsapp, Red::linkedin}), (QStringList{"whatsapp", "linkedin"}));
    }
};

// Supplies a main without a graphical interface. The moc file has to be included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(PruebaEnumeraciones)
#include "PruebaEnumeraciones.moc"
