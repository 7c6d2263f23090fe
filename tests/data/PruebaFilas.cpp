// Rows of the backend into records and back: which columns are strict, which are tolerant, what a save sends.
#include "FilasEjemplo.h"
#include "SocialCore/ErrorDecodificacion.h"
#include "SocialData/CambioFila.h"
#include "SocialData/Columnas.h"
#include "SocialData/FilaAuditoria.h"
#include "SocialData/FilaComentario.h"
#include "SocialData/FilaMensajeIdea.h"
#include "SocialData/FilaPub.h"
#include "SocialData/FilaSeccion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// The slides, links, files and to-dos of a row as text, or the failure reading it.
template <typename F> QString subelementos(F leer) {
    // `leer` runs inside the try, so a failure to decode becomes text too, and two readings can be
    // compared as strings whether they succeed or fail.
    try {
        const FilaPub f = leer();
        // One line for each element. The list
        // [{"texto":"uno","hecho":true,"titulo":"t","url":"u"}] in all four columns gives "lámina
        // uno", "enlace t | u" twice and "pendiente uno hecho".
        QStringList r;
        for (const Lamina& l : f.laminas)
            r << QStringLiteral("lámina %1").arg(l.texto);
        for (const QList<Enlace>* lista : {&f.enlaces, &f.archivos})
            for (const Enlace& e : *lista)
                r << QStringLiteral("enlace %1 | %2").arg(e.titulo, e.url);
        for (const Pendiente& p : f.pendientes)
            r << QStringLiteral("pendiente %1 %2").arg(p.texto, p.hecho ? u"hecho" : u"no");
        return r.join(u'\n');
    } catch (const ErrorDecodificacion& e) {
        // With the path in the text, two readings that fail at different places do not compare
        // equal.
        return QStringLiteral("fallo %1: %2").arg(e.ruta(), e.motivo());
    }
}

// A card read from the bytes of its row, as a load reads it.
Publicacion desdeBytes(const QJsonObject& o) {
    // leer takes an array of rows, so the one row is wrapped and then asked for at index 0. The
    // bytes are a named local because they must live until modelo() has made the card.
    const QByteArray bytes = QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Compact);
    FilasCrudas filas; // points into `bytes`
    // QVERIFY returns without a value, which a function that returns a card cannot do, so a
    // failure here ends the whole run.
    if (!filas.leer(bytes))
        qFatal("la fila no se leyó desde los bytes");
    return FilaPub::desde(filas.fila(0, {})).modelo();
}

} // namespace

// Qt Test runs each private slot as a test, once per data row where a slot of the same name ending
// in _data exists. The class has no fields, so the tests share nothing and can run in any order or
// alone.
class PruebaFilas : public QObject {
    Q_OBJECT

private slots:
    void publicacionSeLeeEntera() {
        // From a JSON value and from the bytes of the row alike.
        for (const Publicacion& p : {FilaPub::desdeJson(filaPub()).modelo(), desdeBytes(filaPub())}) {
            // The row says 6F1C2A3B and ends in 0A: ids come out in lower case, whatever the
            // backend sent.
            QCOMPARE(p.id, QStringLiteral("6f1c2a3b-0000-4000-8000-00000000000a"));
            QCOMPARE(p.proyectoID, QStringLiteral("ab000000-0000-4000-8000-000000000001"));
            QCOMPARE(p.estado, EstadoPub::publicado);
            QCOMPARE(p.formato, FormatoPub::reel);
            // The outer parentheses keep the comma in the braces from splitting the macro's
            // arguments.
            QCOMPARE(p.redes, (QList<Red>{Red::instagram, Red::x}));
            // The .5 in the row is half a second, so 500 ms. Comparing in UTC keeps the machine's
            // time zone out of the result.
            QCOMPARE(p.fechaSalida->toUTC(), QDateTime(QDate(2024, 3, 10), QTime(12, 0, 0, 500), Qt::UTC));
            QCOMPARE(p.responsableID,
                     std::optional<QString>(QStringLiteral("cd000000-0000-4000-8000-000000000002")));
            QCOMPARE(p.revisorID, std::nullopt);
            QCOMPARE(p.entrega->date(), QDate(2024, 3, 8));
            QCOMPARE(p.laminas.size(), 2);
            // The second slide is {}: a missing text reads as empty and does not fail the row.
            QCOMPARE(p.laminas.at(1).texto, QString());
            QCOMPARE(p.enlaces.at(0).url, QStringLiteral("https://e.com"));
            QVERIFY(p.pendientes.at(0).hecho);
            QCOMPARE(p.orden, std::optional<double>(2.5));
            QCOMPARE(p.autorID,
                     std::optional<QString>(QStringLiteral("ef000000-0000-4000-8000-000000000003")));
            QCOMPARE(p.creada.toUTC(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
        }
    }

    // Ids are lowered without the Unicode tables when they are ASCII: the same result as Qt's either way.
    void minusculasComoQt() {
        for (const QString& id :
             {QStringLiteral(""), QStringLiteral("6f1c2a3b-0000-4000-8000-00000000000a"),
              QStringLiteral("6F1C2A3B-0000-4000-8000-00000000000A"), QStringLiteral("@[Z`{"),
              QStringLiteral("\u00d1AND\u00da"), QStringLiteral("\u0130d"), QStringLiteral("\U0001D400a")})
            QCOMPARE(Columnas::enMinusculas(id), id.toLower());
    }

    void publicacionValoresDesconocidos_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QJsonValue>("redes");
        QTest::addColumn<EstadoPub>("estadoEsperado");
        QTest::addColumn<FormatoPub>("formatoEsperado");
        QTest::addColumn<QList<Red>>("redesEsperadas");
        // Names match by exact case, so "Publicado" falls back to idea and "Reel" to carrusel. In
        // the networks an unknown name is dropped and a repeated one kept: four entries become
        // instagram, x, x.
        QTest::newRow("capitalizado")
            << "Publicado"
            << "Reel" << QJsonValue(QJsonArray{"instagram", "mastodon", "x", "x"}) << EstadoPub::idea
            << FormatoPub::carrusel << QList<Red>{Red::instagram, Red::x, Red::x};
        QTest::newRow("vacío") << ""
                               << "" << QJsonValue(QJsonArray{}) << EstadoPub::idea << FormatoPub::carrusel
                               << QList<Red>{};
    }
    void publicacionValoresDesconocidos() {
        QFETCH(QString, estado);
        QFETCH(QString, formato);
        QFETCH(QJsonValue, redes);
        QJsonObject o = con(con(con(filaPub(), "estado", estado), "formato", formato), "redes", redes);
        for (const Publicacion& p : {FilaPub::desdeJson(o).modelo(), desdeBytes(o)}) {
            // QTEST fetches the expected column with the type of its first argument, so addColumn
            // has to name that same type.
            QTEST(p.estado, "estadoEsperado");
            QTEST(p.formato, "formatoEsperado");
            QTEST(p.redes, "redesEsperadas");
        }
    }

    void publicacionOpcionalesAusentes() {
        QJsonObject o = filaPub();
        // Takes the keys out altogether; the null case is covered by `revisor_id` below.
        for (const char* c : {"fecha_salida", "responsable_id", "entrega", "orden", "autor_id", "creada"})
            o.remove(QLatin1String(c));
        o.insert("revisor_id", nulo);
        // These two come back with text that is no date. 2024-02-30 has the right form but names
        // no real day, and it too must read as absent, not as a failure or as a day in March.
        o = con(con(o, "fecha_salida", "no es fecha"), "entrega", "2024-02-30");
        // Taken before the loop's list is built, since both readings happen there; taken later, it
        // could be past the time they put in `creada`.
        const QDateTime antes = QDateTime::currentDateTime();
        for (const Publicacion& p : {FilaPub::desdeJson(o).modelo(), desdeBytes(o)}) {
            QCOMPARE(p.fechaSalida, std::nullopt);
            QCOMPARE(p.entrega, std::nullopt);
            QCOMPARE(p.orden, std::nullopt);
            QCOMPARE(p.autorID, std::nullopt);
            QVERIFY(p.creada >= antes); // a row without `creada` gets the time of the load
        }
    }

    void publicacionEstricta_data() {
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<QString>("clave");
        // Null is refused here although `revisor_id` may be null: a text column has to hold text.
        QTest::newRow("pilar nulo") << con(filaPub(), "pilar", nulo) << "pilar";
        QTest::newRow("sin láminas") << con(filaPub(), "laminas", ausente) << "laminas";
        QTest::newRow("redes no es lista") << con(filaPub(), "redes", "instagram") << "redes";
        // A missing `orden` is accepted, but one of the wrong type is not, even if its text is a
        // number.
        QTest::newRow("orden de texto") << con(filaPub(), "orden", "3") << "orden";
        // The review may be null, as in filaPub, but one that is there without its keys fails the
        // whole card.
        QTest::newRow("revisión sin claves")
            << con(filaPub(), "revision_claude", QJsonObject{{"resumen", "x"}}) << "revision_claude";
    }
    void publicacionEstricta() {
        QFETCH(QJsonObject, fila);
        QFETCH(QString, clave);
        try {
            // The second argument is where the row stands in the load. The failure's path has to
            // name the column as well, which is what the handler looks for.
            FilaPub::desdeJson(fila, "publicaciones[0]");
            // Reached only if nothing was thrown. It does not raise an ErrorDecodificacion, so the
            // handler below cannot take it for the expected failure.
            QFAIL("la fila no debía leerse");
        } catch (const ErrorDecodificacion& e) {
            QVERIFY2(e.ruta().contains(clave), qPrintable(e.ruta()));
        }
    }

    // Slides, links, files and to-dos read from the bytes of a row as from QJsonDocument: the same texts and
    // flags, the same failures with the same paths.
    void subelementosComoQJsonDocument_data() {
        // Raw bytes, because blanks, escapes and repeated keys would be lost in a QJsonArray. The
        // same text goes into all four columns, so the cases mix the keys of slides, links and
        // to-dos, and each reader must pass over those that are not its own.
        QTest::addColumn<QByteArray>("lista");
        // No case states a result: what the reading through QJsonDocument gives is the
        // expectation.
        const auto caso = [](const char* nombre, const QByteArray& lista) { QTest::newRow(nombre) << lista; };
        caso("vacía", "[]");
        caso("vacía con blancos", "[ \n\t ]");
        caso("completos",
             "[{\"texto\":\"uno\",\"hecho\":true,\"titulo\":\"t\",\"url\":\"https://e.com/?a=1&b\"},"
             "{\"texto\":\"dos\",\"hecho\":false}]");
        // The doubled backslashes leave the escapes in the row's bytes, for the reader to decode.
        // Among them are a surrogate pair that makes one character, a null character before the x,
        // which would end a C string early, and a url that is one backslash, whose escape stands
        // right before the closing quote.
        caso("escapes", "[{\"texto\":\"a\\\"b\\\\c\\/d\\n\\t\\u00f1\\ud83d\\ude00\",\"titulo\":\"\\u0000x\","
                        "\"url\":\"\\\\\"}]");
        // Sequences of two, three and four bytes; the last kind becomes two UTF-16 units in a
        // QString.
        caso("UTF-8", "[{\"texto\":\"\xc3\xb1\xe2\x82\xac\xf0\x9f\x98\x80\",\"titulo\":\"\xc3\xa9\"}]");
        caso("nulos", "[{\"texto\":null,\"hecho\":null,\"titulo\":null,\"url\":null}]");
        caso("faltan claves", "[{},{\"otra\":\"x\"}]");
        // The url is an object with a `texto` of its own, which must not be taken for the
        // element's; `hecho` comes as text, number and object.
        caso("de otro tipo", "[{\"texto\":1,\"hecho\":\"true\",\"titulo\":[\"a\"],\"url\":{\"texto\":\"c\"}},"
                             "{\"hecho\":1},{\"hecho\":{}}]");
        // Both readings must settle on the same one of the repeated values, "a" or "b", true or
        // false.
        caso("claves repetidas",
             "[{\"texto\":\"a\",\"hecho\":true,\"texto\":\"b\",\"hecho\":false,\"url\":\"u\","
             "\"url\":\"v\"}]");
        // The inner `texto` comes first and says "no"; a search that ignored nesting would find it
        // before the element's own.
        caso("blancos y anidados", "[ { \"x\" : [ { \"texto\" : \"no\" } ] , \"texto\" : \"s\xc3\xad\" ,\n"
                                   "\"hecho\" : true } ]");
        // Both readings must agree on what becomes of each element that is not an object, or on
        // the path where the first one fails.
        caso("elementos que no son objetos", "[{\"texto\":\"a\"},1,\"b\",null,[{\"texto\":\"c\"}],true]");
        caso("no es lista", "{\"texto\":\"a\"}");
        // These are the four letters in the bytes, so the columns are there and hold null; the
        // next case leaves the columns out.
        caso("nula", "null");
        caso("ausente", QByteArray());
    }
    void subelementosComoQJsonDocument() {
        QFETCH(QByteArray, lista);
        // Kept in a local because `filas` points into it until the comparison is done.
        const QByteArray fila = "[" + filaPubConListas(lista) + "]";
        FilasCrudas filas;
        QVERIFY(filas.leer(fila)); // read from the bytes, not left to QJsonDocument
        // Both readings get this same prefix, whatever the row's real index, so a difference in
        // the paths can only come from what each adds to it.
        const QString ruta = QStringLiteral("publicaciones[4]");
        const QJsonValue qt = QJsonDocument::fromJson(fila).array().at(0);
        // Were the row not an object, the comparison below might pass on two equal failures.
        QVERIFY(qt.isObject());
        QCOMPARE(subelementos([&] { return FilaPub::desde(filas.fila(0, ruta)); }),
                 subelementos([&] { return FilaPub::desdeJson(qt, ruta); }));
    }

    void publicacionSeGuardaSinLoQueGuardaElServidor() {
        Publicacion p{.id = "a", .proyectoID = "b", .titulo = "t"};
        // Set on purpose, so that its absence from the saved row below means something.
        p.revisionClaude = RevisionClaude{.veredicto = "lista"};
        const QJsonObject o = FilaPub(p).aJson();
        // The value of a missing key is Undefined, for which isNull is false, so this asks for the
        // key to be present and null. That way a save can also empty a column that had a value.
        for (const char* c : {"fecha_salida", "responsable_id", "revisor_id", "entrega", "orden"})
            QVERIFY2(o.value(QLatin1String(c)).isNull(), c);
        QVERIFY(!o.contains("autor_id"));
        QVERIFY(!o.contains("revision_claude"));
        QVERIFY(!o.contains("creada"));
        // The 25 columns of filaPub less the three checked above. The exact number also catches a
        // column that is added to a save or dropped from it.
        QCOMPARE(o.size(), 22);

        // The author goes out once it is set, unlike the review, which stayed out although it had
        // a value.
        p.autorID = "yo";
        QCOMPARE(FilaPub(p).aJson().value("autor_id").toString(), QStringLiteral("yo"));
    }

    void publicacionFechasAlGuardar() {
        Publicacion p{.id = "a", .proyectoID = "b", .titulo = "t"};
        // Local time, late in the day: in a zone three hours behind UTC this is already 02:30 on
        // the 9th in UTC. The day saved must be the local one, the 8th.
        p.entrega = QDateTime(QDate(2024, 3, 8), QTime(23, 30));
        p.fechaSalida = QDateTime(QDate(2024, 3, 10), QTime(12, 0, 0, 5), Qt::UTC);
        const QJsonObject o = FilaPub(p).aJson();
        QCOMPARE(o.value("entrega").toString(), QStringLiteral("2024-03-08"));
        // Five milliseconds must keep their zeros: .005, not .5.
        QCOMPARE(o.value("fecha_salida").toString(), QStringLiteral("2024-03-10T12:00:00.005Z"));
    }

    void ida_y_vuelta() {
        // The cards are compared field by field because a save leaves columns out: read back,
        // `creada` is the time of the reading, not the 2024 date of the sample. The second reading
        // also shows that a row without `revision_claude` is accepted.
        Publicacion p = FilaPub::desdeJson(filaPub()).modelo();
        const Publicacion q = FilaPub::desdeJson(FilaPub(p).aJson()).modelo();
        QCOMPARE(q.titulo, p.titulo);
        QCOMPARE(q.fechaSalida, p.fechaSalida);
        QCOMPARE(q.redes, p.redes);
        QCOMPARE(q.laminas.size(), p.laminas.size());
        QCOMPARE(q.pendientes.at(0).texto, p.pendientes.at(0).texto);
    }

    void comentario_data() {
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<bool>("valida");
        QTest::addColumn<Comentario::Tipo>("tipo");
        const QJsonObject base = comentarioBase();
        QTest::newRow("cambio") << base << true << Comentario::Tipo::cambio;
        // An unknown kind becomes a plain comment, so the row is still read.
        QTest::newRow("tipo desconocido")
            << con(base, "tipo", "queja") << true << Comentario::Tipo::comentario;
        QTest::newRow("sin autor") << con(base, "autor_id", nulo) << true << Comentario::Tipo::cambio;
        // The kind given here only fills the column; the test does not look at it when the row
        // fails.
        QTest::newRow("resuelto nulo")
            << con(base, "resuelto", nulo) << false << Comentario::Tipo::comentario;
    }
    void comentario() {
        QFETCH(QJsonObject, fila);
        QFETCH(bool, valida);
        try {
            const Comentario c = FilaComentario::desdeJson(fila).modelo();
            // Reached only when the row was read, so a row that should have failed is caught here,
            // and one that failed by mistake in the handler.
            QVERIFY(valida);
            QTEST(c.tipo, "tipo");
            QCOMPARE(c.id, QStringLiteral("c1"));
            QCOMPARE(c.publicacionID, QStringLiteral("p1"));
            // The author is the one column that changes between the valid rows besides the kind,
            // so the expectation is taken from the row itself.
            QCOMPARE(c.autorID.has_value(), !fila.value("autor_id").isNull());
        } catch (const ErrorDecodificacion&) {
            QVERIFY(!valida);
        }
    }

    void guia_data() {
        // A label that picks the reader in the test below, not the backend's own name for the
        // table, which cambio_data uses.
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<bool>("valida");
        const QJsonObject seccion = seccionBase();
        const QJsonObject auditoria = auditoriaBase();
        const QJsonObject mensaje = mensajeBase();
        QTest::newRow("sección") << "secciones" << seccion << true;
        // Required here, although a card may come without its `orden`.
        QTest::newRow("sección sin orden") << "secciones" << con(seccion, "orden", ausente) << false;
        QTest::newRow("auditoría") << "auditorias" << auditoria << true;
        // The sample has no `resultado` and is valid; an empty object in its place is not.
        QTest::newRow("auditoría con resultado roto")
            << "auditorias" << con(auditoria, "resultado", QJsonObject{}) << false;
        QTest::newRow("mensaje") << "mensajes" << mensaje << true;
        // An empty list is fine, as in the sample, but null does not stand for one.
        QTest::newRow("mensaje con ideas nulas") << "mensajes" << con(mensaje, "ideas", nulo) << false;
    }
    void guia() {
        QFETCH(QString, tabla);
        QFETCH(QJsonObject, fila);
        QFETCH(bool, valida);
        try {
            if (tabla == "secciones") {
                const SeccionGuia s = FilaSeccion::desdeJson(fila).modelo();
                QCOMPARE(s.editadaPor, std::optional<QString>("u1"));
                // The sample has no such column, and the time stays absent, unlike the creation
                // times below.
                QCOMPARE(s.actualizada, std::nullopt);
            } else if (tabla == "auditorias") {
                const Auditoria a = FilaAuditoria::desdeJson(fila).modelo();
                QCOMPARE(a.estado, Auditoria::Estado::lista);
                QCOMPARE(a.desde->date(), QDate(2024, 1, 1));
                // The sample row has no creation time, so a valid one means that the reading
                // filled it in.
                QVERIFY(a.creada.isValid());
            } else {
                const MensajeIdea m = FilaMensajeIdea::desdeJson(fila).modelo();
                QCOMPARE(m.id, QStringLiteral("m1"));
                QCOMPARE(m.autorID, std::nullopt);
                QVERIFY(m.creado.isValid());
            }
            QVERIFY(valida);
        } catch (const ErrorDecodificacion&) {
            QVERIFY(!valida);
        }
    }

    void auditoriaEstadoDesconocido() {
        // No text, a wrong capital and an unknown word all fall back to borrador; only the exact
        // "lista" reads as lista, as guia checks.
        for (const char* estado : {"", "Lista", "terminada"}) {
            // Without `desde`, `creada` or `resultado` the row must still be read, as no failure
            // is caught here.
            const QJsonObject o{
                {"id", "a"}, {"proyecto_id", "p"}, {"titulo", "t"}, {"datos", "d"}, {"estado", estado}};
            QCOMPARE(FilaAuditoria::desdeJson(o).modelo().estado, Auditoria::Estado::borrador);
        }
    }

    void cuerposDeLaGuia() {
        Auditoria a{.id = "a", .proyectoID = "p", .titulo = "t", .datos = "d"};
        a.desde = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
        // The state and the error are given values so that the list of keys below proves they are
        // not sent.
        a.estado = Auditoria::Estado::lista;
        a.error = "x";
        const QJsonObject o = FilaAuditoria::cuerpo(a);
        // keys() comes sorted by name, so the expected names are in alphabetical order; comparing
        // the whole list also catches a key too many.
        QCOMPARE(o.keys(), (QStringList{"datos", "desde", "id", "proyecto_id", "titulo"}));
        QCOMPARE(o.value("desde").toString(), QStringLiteral("2024-02-01"));

        const SeccionGuia s{.id = "s", .proyectoID = "p", .titulo = "t", .contenido = "c", .orden = 3};
        // `editada_por`, which a section has when read, is not among the keys sent.
        QCOMPARE(FilaSeccion::cuerpo(s).keys(),
                 (QStringList{"contenido", "id", "orden", "proyecto_id", "titulo"}));
    }

    // A change event's data part: the row is read as a load reads it; what cannot be read, and the tables
    // whose rows the store does not keep alone, come without a row.
    void cambio_data() {
        QTest::addColumn<QJsonObject>("datos");
        QTest::addColumn<bool>("legible");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("id");
        // 0 is no row, 1 a card, 2 a comment, 3 a section, 4 an audit and 5 a message, so
        // reordering the variant's types breaks these cases.
        QTest::addColumn<int>("fila"); // the variant's index
        // A record passed as `ausente` leaves its key out of the event altogether, which differs
        // from sending it as null.
        const auto evento = [](const char* tabla, const char* tipo, const QJsonValue& registro,
                               const QJsonValue& anterior = ausente) {
            QJsonObject d{{"schema", "public"}, {"table", tabla}, {"type", tipo}, {"errors", nulo}};
            if (!registro.isUndefined())
                d.insert("record", registro);
            if (!anterior.isUndefined())
                d.insert("old_record", anterior);
            return d;
        };
        using T = CambioFila::Tipo;
        const QJsonObject clave{{"id", "6F1C2A3B-0000-4000-8000-00000000000A"}};
        QTest::newRow("card insert") << evento("publicaciones", "INSERT", filaPub()) << true << int(T::alta)
                                     << "6f1c2a3b-0000-4000-8000-00000000000a" << 1;
        QTest::newRow("card update") << evento("publicaciones", "UPDATE", filaPub(), clave) << true
                                     << int(T::cambio) << "6f1c2a3b-0000-4000-8000-00000000000a" << 1;
        // A delete brings only the old key: the event is readable and has its id, but there is no
        // row to hold, so the index is 0.
        QTest::newRow("card delete, key lower-cased")
            << evento("publicaciones", "DELETE", ausente, clave) << true << int(T::baja)
            << "6f1c2a3b-0000-4000-8000-00000000000a" << 0;
        QTest::newRow("comment") << evento("publicacion_comentarios", "INSERT", comentarioBase()) << true
                                 << int(T::alta) << FilaComentario::desdeJson(comentarioBase()).modelo().id
                                 << 2;
        // The old key differs from the row's id here, and the row's is expected: an update takes
        // its id from the new record.
        QTest::newRow("section") << evento("guia_secciones", "UPDATE", seccionBase(), clave) << true
                                 << int(T::cambio) << FilaSeccion::desdeJson(seccionBase()).modelo().id << 3;
        QTest::newRow("audit") << evento("auditorias", "INSERT", auditoriaBase()) << true << int(T::alta)
                               << FilaAuditoria::desdeJson(auditoriaBase()).modelo().id << 4;
        QTest::newRow("message") << evento("ideas_mensajes", "INSERT", mensajeBase()) << true << int(T::alta)
                                 << FilaMensajeIdea::desdeJson(mensajeBase()).modelo().id << 5;
        // Rows the store does not keep alone: a load decides.
        QTest::newRow("membership") << evento("proyecto_miembros", "DELETE", ausente, clave) << false
                                    << int(T::baja) << "" << 0;
        // An event without a usable row still tells its type, while the id stays empty even though
        // `clave` has one.
        QTest::newRow("project") << evento("proyectos", "UPDATE", QJsonObject{{"id", "p"}}, clave) << false
                                 << int(T::cambio) << "" << 0;
        // Unreadable.
        QTest::newRow("card without a required column")
            << evento("publicaciones", "UPDATE", con(filaPub(), "titulo", ausente), clave) << false
            << int(T::cambio) << "" << 0;
        QTest::newRow("record not an object")
            << evento("publicaciones", "INSERT", QJsonValue(3)) << false << int(T::alta) << "" << 0;
        QTest::newRow("insert without record")
            << evento("guia_secciones", "INSERT", ausente) << false << int(T::alta) << "" << 0;
        QTest::newRow("delete without the key")
            << evento("auditorias", "DELETE", ausente, QJsonObject{}) << false << int(T::baja) << "" << 0;
        // A type that is not known counts as a change, and the event is unreadable even with a
        // whole card in it.
        QTest::newRow("unknown type")
            << evento("publicaciones", "TRUNCATE", filaPub()) << false << int(T::cambio) << "" << 0;
        // The card itself is complete; the list of errors alone makes the event unreadable.
        QTest::newRow("errors reported")
            << con(evento("publicaciones", "INSERT", filaPub()), "errors", QJsonArray{"x"}) << false
            << int(T::alta) << "" << 0;
        QTest::newRow("empty") << QJsonObject() << false << int(T::cambio) << "" << 0;
    }

    void cambio() {
        QFETCH(QJsonObject, datos);
        // There is no try here: unlike the desdeJson readers, leer has to report bad input through
        // `legible` and not by throwing.
        const CambioFila c = CambioFila::leer(datos);
        QTEST(c.legible, "legible");
        QTEST(int(c.tipo), "tipo");
        QTEST(c.id, "id");
        QTEST(int(c.fila.index()), "fila");
        // std::get throws when the variant holds another type, hence the check. The title is
        // enough, as publicacionSeLeeEntera covers the other fields.
        if (c.fila.index() == 1)
            QCOMPARE(std::get<Publicacion>(c.fila).titulo, FilaPub::desdeJson(filaPub()).modelo().titulo);
    }
};

// Runs on a QCoreApplication, so no display is needed. The include after it brings in moc's
// output, which a Q_OBJECT class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(PruebaFilas)
#include "PruebaFilas.moc"
