// Cards: column order and placement, scheduling, comments and the model's review. The save pipeline's own
// tests are in PruebaColaGuardado.cpp.

#include "Banco.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ErrorSocial.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace {
using Ordenes = QList<std::optional<double>>;

// Checks what the store does with cards: sorting and moving them in a column, creating them from
// project defaults, scheduling, comments and the model's review. The helpers build cards and
// comments with just the fields a case depends on; a test loads them through Banco, acts on the
// store, and then completes or fails the server calls it left pending. An edit is saved only after
// the virtual clock has moved on, whereas moving, creating or scheduling a card sends its save at
// once. A change notice followed by 350 ms leads to a reload, which the test must complete.
Publicacion fechada(const QString& id, std::optional<double> orden, std::optional<int> dia, int creada) {
    Publicacion p = tarjeta(id, "p1", EstadoPub::idea, orden);
    if (dia) {
        p.fechaSalida = QDateTime(QDate(2026, 3, *dia), QTime(18, 0), Qt::UTC);
    }
    // creada counts minutes past nine, so it has to stay between 0 and 59 to make a valid time.
    p.creada = QDateTime(QDate(2026, 1, 1), QTime(9, creada), Qt::UTC);
    return p;
}

// The notes share one creation time, so only their position in the list sets them apart in order.
Comentario nota(const QString& id, const QString& tarjeta, Comentario::Tipo tipo, bool resuelto = false) {
    return Comentario{.id = id,
                      .publicacionID = tarjeta,
                      .autorID = QStringLiteral("beto"),
                      .texto = QStringLiteral("Nota ") + id,
                      .tipo = tipo,
                      .resuelto = resuelto,
                      .creado = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC)};
}

QStringList ids(const QList<Publicacion>& lista) {
    QStringList r;
    for (const auto& p : lista) {
        r.append(p.id);
    }
    return r;
}
} // namespace

class PruebaTarjetas : public QObject {
    Q_OBJECT

private slots:
    // The sort goes by orden, with cards that have none at the end. Equal cards are then sorted by
    // release date, undated ones last, and then by creation. Each row isolates one of these steps.
    void orden_data() {
        QTest::addColumn<QList<Publicacion>>("tarjetas");
        QTest::addColumn<QStringList>("esperado");
        // Card x has a release date, but a date does not make up for a missing orden: it still
        // goes behind a and b.
        QTest::newRow("by orden, unordered last")
            << QList<Publicacion>{fechada("x", std::nullopt, 1, 0), fechada("b", 2, std::nullopt, 0),
                                  fechada("a", 1, std::nullopt, 0)}
            << QStringList{"a", "b", "x"};
        QTest::newRow("no orden: dated first, then by date")
            << QList<Publicacion>{fechada("u", std::nullopt, std::nullopt, 0),
                                  fechada("d5", std::nullopt, 5, 0), fechada("d2", std::nullopt, 2, 0)}
            << QStringList{"d2", "d5", "u"};
        // "dated" was created last, in minute 9, and still comes first because the date is
        // compared before the creation time.
        QTest::newRow("equal orden: by date, then creation")
            << QList<Publicacion>{fechada("late", 1, std::nullopt, 5), fechada("early", 1, std::nullopt, 1),
                                  fechada("dated", 1, 9, 9)}
            << QStringList{"dated", "early", "late"};
        // These two are equal in every key, so only a stable sort keeps them as given.
        QTest::newRow("ties keep their order")
            << QList<Publicacion>{fechada("1", std::nullopt, std::nullopt, 0),
                                  fechada("2", std::nullopt, std::nullopt, 0)}
            << QStringList{"1", "2"};
    }

    void orden() {
        QFETCH(QList<Publicacion>, tarjetas);
        QFETCH(QStringList, esperado);
        QCOMPARE(ids(Store::ordenadas(tarjetas)), esperado);
    }

    // Column of cards c0..cn (in column order) with the given `orden`; the moved card "m" starts elsewhere.
    void mover_data() {
        QTest::addColumn<Ordenes>("columna");
        QTest::addColumn<std::optional<QString>>("antesDe");
        QTest::addColumn<double>("esperado");
        // Here c0 has orden 1, c1 has 2 and c2 has none, so the column reads c0, c1, c2.
        const Ordenes tres{1.0, 2.0, std::nullopt};
        QTest::newRow("before the first") << tres << std::optional<QString>("c0") << 0.5;
        // Midway between the neighbours: (1 + 2) / 2 = 1.5, so neither of them has to be
        // rewritten.
        QTest::newRow("between two") << tres << std::optional<QString>("c1") << 1.5;
        // c2 has no orden to take a middle from, so the card gets one more than the last ordered
        // card, 2 + 1 = 3. That still sorts before c2, because cards without an orden come last.
        QTest::newRow("before the unordered one") << tres << std::optional<QString>("c2") << 3.0;
        QTest::newRow("to the end") << tres << std::optional<QString>() << 3.0;
        QTest::newRow("unknown id goes to the end") << tres << std::optional<QString>("zz") << 3.0;
        // The card is not in the target column yet, so its own id is treated like an unknown one.
        QTest::newRow("before itself goes to the end") << tres << std::optional<QString>("m") << 3.0;
        // Midway between 10 and "2" would be 6, which sorts before 10: it must land after 10.
        QTest::newRow("after an ordered, before an unordered")
            << Ordenes{10.0, std::nullopt} << std::optional<QString>("c1") << 11.0;
        QTest::newRow("empty column") << Ordenes{} << std::optional<QString>() << 1.0;
        // With no orden in the column to count on from, the first one given is 1, as in an empty
        // column.
        QTest::newRow("only unordered cards")
            << Ordenes{std::nullopt, std::nullopt} << std::optional<QString>() << 1.0;
    }

    void mover() {
        QFETCH(Ordenes, columna);
        QFETCH(std::optional<QString>, antesDe);
        QFETCH(double, esperado);
        Banco b;
        DatosSocial d = datosBase();
        d.publicaciones.clear();
        for (int i = 0; i < columna.size(); ++i) {
            // The index doubles as the creation minute, which keeps cards without an orden in the
            // order c0, c1 and so on when they are sorted.
            d.publicaciones.append(fechada(QString("c%1").arg(i), columna[i], std::nullopt, i));
            d.publicaciones.last().estado = EstadoPub::revision;
        }
        // Its orden 7 belongs to the idea column; the expected values show that it is not carried
        // over to the new one.
        d.publicaciones.append(tarjeta("m", "p1", EstadoPub::idea, 7.0));
        b.entrar(d);
        b.store->mover("m", EstadoPub::revision, antesDe);
        const Publicacion* m = nullptr;
        for (const auto& p : b.store->datos().publicaciones) {
            // Points into the store's own list, so it is good only until the next change to the
            // store.
            m = p.id == "m" ? &p : m;
        }
        QCOMPARE(m->estado, EstadoPub::revision);
        QCOMPARE(*m->orden, esperado);
        // Saved at once, and the card lands where it was dropped.
        QCOMPARE(b.servidor.detalle("guardar"), QString("m"));
        // Builds the column again from the store's cards and sorts it, to check the place a person
        // would see and not just the number.
        QList<Publicacion> col;
        for (const auto& p : b.store->datos().publicaciones) {
            if (p.estado == EstadoPub::revision) {
                col.append(p);
            }
        }
        const QStringList orden = ids(Store::ordenadas(col));
        // With no target, with the card itself or with an unknown id there is no neighbour to
        // compare; in the other rows m must stand directly before its target.
        if (antesDe && *antesDe != "m" && orden.contains(*antesDe)) {
            QCOMPARE(orden.indexOf("m") + 1, orden.indexOf(*antesDe));
        }
    }

    // A move uses the column of the card's own project, not the open one.
    void moverEnSuProyecto() {
        Banco b;
        DatosSocial d = datosBase();
        d.publicaciones = {tarjeta("m", "p2", EstadoPub::idea), tarjeta("o", "p2", EstadoPub::aprobado, 4.0),
                           tarjeta("x", "p1", EstadoPub::aprobado, 40.0)};
        b.entrar(d);
        b.store->mover("m", EstadoPub::aprobado);
        // Card o of p2 gives 4 + 1 = 5. Counting the open project's card x as well would have
        // given 41.
        QCOMPARE(*b.store->datos().publicaciones[0].orden, 5.0);
    }

    void crearAlFinalDeSuColumna() {
        Banco b;
        DatosSocial d = datosBase();
        d.publicaciones = {tarjeta("a", "p1", EstadoPub::idea, 2.5),
                           tarjeta("z", "p1", EstadoPub::grabado, 9.0)};
        b.entrar(d);
        // This only prepares a draft, read through nueva(); the card joins the list when crear is
        // called with it.
        b.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
        Publicacion nueva = *b.store->nueva();
        b.store->crear(nueva);
        // One more than the highest orden of its own column, 2.5 + 1. Card z, with 9, is in
        // another column and does not count.
        QCOMPARE(*b.store->datos().publicaciones.last().orden, 3.5);
        QCOMPARE(b.store->seleccion(), std::optional<QString>(nueva.id));
        QCOMPARE(b.servidor.detalle("guardar"), nueva.id);
        b.store->nuevaPublicacion(EstadoPub::publicado, std::nullopt);
        b.store->crear(*b.store->nueva());
        // The publicado column was empty, so its first card gets 1.
        QCOMPARE(*b.store->datos().publicaciones.last().orden, 1.0);
    }

    void valoresDelProyecto_data() {
        QTest::addColumn<std::optional<QString>>("responsable");
        QTest::addColumn<std::optional<QString>>("revisor");
        QTest::addColumn<QList<Red>>("redes");
        QTest::addColumn<QList<Red>>("redesDefault");
        QTest::addColumn<std::optional<QString>>("responsableEsperado");
        QTest::addColumn<std::optional<QString>>("revisorEsperado");
        QTest::addColumn<QList<Red>>("redesEsperadas");
        // Of the default networks x and tiktok, only x is among the project's own, so tiktok is
        // dropped.
        QTest::newRow("members as defaults")
            << std::optional<QString>("beto") << std::optional<QString>("ana")
            << QList<Red>{Red::instagram, Red::x} << QList<Red>{Red::x, Red::tiktok}
            << std::optional<QString>("beto") << std::optional<QString>("ana") << QList<Red>{Red::x};
        // A default person who has left the project is not used: the signed-in person, ana,
        // becomes responsible, and the reviewer stays empty. No default network belongs to the
        // project either, so its first one, tiktok, is taken.
        QTest::newRow("defaults no longer members")
            << std::optional<QString>("ex") << std::optional<QString>("ex") << QList<Red>{Red::tiktok, Red::x}
            << QList<Red>{Red::instagram} << std::optional<QString>("ana") << std::optional<QString>()
            << QList<Red>{Red::tiktok};
        // A project without networks gives a card without networks, whatever its defaults say.
        QTest::newRow("no networks") << std::optional<QString>() << std::optional<QString>() << QList<Red>{}
                                     << QList<Red>{Red::instagram} << std::optional<QString>("ana")
                                     << std::optional<QString>() << QList<Red>{};
    }

    void valoresDelProyecto() {
        QFETCH(std::optional<QString>, responsable);
        QFETCH(std::optional<QString>, revisor);
        QFETCH(QList<Red>, redes);
        QFETCH(QList<Red>, redesDefault);
        QFETCH(std::optional<QString>, responsableEsperado);
        QFETCH(std::optional<QString>, revisorEsperado);
        QFETCH(QList<Red>, redesEsperadas);
        Banco b;
        DatosSocial d = datosBase();
        d.proyectos[0].responsableDefault = responsable;
        d.proyectos[0].revisorDefault = revisor;
        d.proyectos[0].redes = redes;
        d.proyectos[0].redesDefault = redesDefault;
        d.proyectos[0].diasEntrega = 2;
        b.entrar(d);
        const QDateTime salida(QDate(2026, 3, 10), QTime(18, 30));
        b.store->nuevaPublicacion(EstadoPub::grabado, salida);
        const Publicacion& p = *b.store->nueva();
        QCOMPARE(p.responsableID, responsableEsperado);
        QCOMPARE(p.revisorID, revisorEsperado);
        QCOMPARE(p.redes, redesEsperadas);
        QCOMPARE(p.estado, EstadoPub::grabado);
        QCOMPARE(p.autorID, std::optional<QString>("ana"));
        // Two days before the release of 10 March, at noon; the release's own 18:30 is not carried
        // over.
        QCOMPARE(p.entrega, std::optional(QDateTime(QDate(2026, 3, 8), QTime(12, 0))));
    }

    // A card made from a proposed idea is a draft for the open project. The format text "Reel",
    // with a capital, is not recognised and falls back to carrusel, while the revision test shows
    // "reel" being accepted.
    void tarjetaDesdeIdea() {
        Banco b;
        b.entrar(datosBase());
        b.store->crearTarjeta(IdeaPropuesta{.titulo = "Idea",
                                            .formato = "Reel",
                                            .pilar = "Fe",
                                            .pedido = "P",
                                            .primeras_lineas = {"uno"},
                                            .porque = "x"});
        QCOMPARE(b.store->nueva()->formato, FormatoPub::carrusel);
        QCOMPARE(b.store->nueva()->primerasLineas, QStringList{"uno"});
        b.store->setProyectoID(std::nullopt);
        // With no open project no new draft is made, so the one from before is still there with
        // its title "Idea".
        b.store->crearTarjeta(IdeaPropuesta{.titulo = "Otra", .formato = "reel"});
        QCOMPARE(b.store->nueva()->titulo, QString("Idea"));
    }

    // Scheduling keeps the time of day, and the delivery date follows the release date unless set by hand.
    void programar_data() {
        QTest::addColumn<std::optional<QDateTime>>("salida");
        QTest::addColumn<std::optional<QDateTime>>("entrega");
        QTest::addColumn<std::optional<QDate>>("dia");
        QTest::addColumn<std::optional<QDateTime>>("salidaEsperada");
        QTest::addColumn<std::optional<QDateTime>>("entregaEsperada");
        const QDate dia(2026, 3, 20);
        const QDateTime antes(QDate(2026, 3, 10), QTime(9, 30, 45));
        // Delivery dates by the project's rule fall at noon, so the rows need only the day of
        // March.
        const auto mediodia = [](int d) { return std::optional(QDateTime(QDate(2026, 3, d), QTime(12, 0))); };
        // A card without a release date has no time of day to keep, so it gets 18:00. With two
        // days for delivery, 20 March gives 18 March.
        QTest::newRow("undated card at 18:00")
            << std::optional<QDateTime>() << std::optional<QDateTime>() << std::optional(dia)
            << std::optional(QDateTime(dia, QTime(18, 0))) << mediodia(18);
        // The old delivery, 8 March, is exactly two days before the old release on the 10th, so it
        // counts as the rule's date and moves to the 18th. The 45 seconds of the old release are
        // dropped.
        QTest::newRow("keeps hour and minute, rule date follows")
            << std::optional(antes) << mediodia(8) << std::optional(dia)
            << std::optional(QDateTime(dia, QTime(9, 30))) << mediodia(18);
        // 6 March is not the rule's 8 March, so it counts as set by hand and stays when the
        // release moves.
        QTest::newRow("hand-set delivery stays")
            << std::optional(antes) << mediodia(6) << std::optional(dia)
            << std::optional(QDateTime(dia, QTime(9, 30))) << mediodia(6);
        // Without a release date there is nothing to count back from, so a delivery date that came
        // from the rule is removed too.
        QTest::newRow("off the calendar: rule date goes")
            << std::optional(antes) << mediodia(8) << std::optional<QDate>() << std::optional<QDateTime>()
            << std::optional<QDateTime>();
    }

    void programar() {
        QFETCH(std::optional<QDateTime>, salida);
        QFETCH(std::optional<QDateTime>, entrega);
        QFETCH(std::optional<QDate>, dia);
        QFETCH(std::optional<QDateTime>, salidaEsperada);
        QFETCH(std::optional<QDateTime>, entregaEsperada);
        Banco b;
        DatosSocial d = datosBase();
        // The expected values above rest on these two days; another number would turn the 8 March
        // rows into hand-set dates.
        d.proyectos[0].diasEntrega = 2;
        d.publicaciones[0].fechaSalida = salida;
        d.publicaciones[0].entrega = entrega;
        b.entrar(d);
        b.store->programar("a", dia);
        QCOMPARE(b.store->datos().publicaciones[0].fechaSalida, salidaEsperada);
        QCOMPARE(b.store->datos().publicaciones[0].entrega, entregaEsperada);
        QCOMPARE(b.servidor.detalle("guardar"), QString("a"));
    }

    void comentarios() {
        Banco b;
        b.entrar(datosBase());
        b.store->comentar("  Cambia esto ", Comentario::Tipo::cambio, "a");
        const Comentario c = b.store->comentarios("a").first();
        // The text is stored as written, with its spaces.
        QCOMPARE(c.texto, QString("  Cambia esto "));
        QCOMPARE(c.autorID, std::optional<QString>("ana"));
        QCOMPARE(b.store->cambiosAbiertos("a"), 1);
        QVERIFY(b.servidor.fallar("comentar", ErrorSocial("Falló.")));
        // A comment that could not be sent stays on the card, next to the error text, so what the
        // person wrote is not lost.
        QCOMPARE(b.store->comentarios("a").size(), 1);
        QCOMPARE(b.store->error(), std::optional<QString>("Falló."));

        // resolver switches the state: c is an unresolved copy, so true is what goes to the
        // server, and the open change is no longer counted even before the answer.
        b.store->resolver(c);
        QCOMPARE(b.store->cambiosAbiertos("a"), 0);
        // The failed comment is off the list of pending calls, so the front one is the resolution.
        // The cast throws if the argument is not a bool.
        QCOMPARE(std::any_cast<bool>(b.servidor.pendientes.front().argumento), true);
        // A refused resolution is not silent: error text and a reload that shows the stored state.
        QVERIFY(b.servidor.fallar("resolverComentario", ErrorSocial("No se pudo resolver.")));
        QCOMPARE(b.store->error(), std::optional<QString>("No se pudo resolver."));
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
        b.completarCarga(datosBase());

        // A deletion goes after the comment's insert, so that the insert cannot bring it back.
        b.store->comentar("x", Comentario::Tipo::comentario, "b");
        b.store->borrarComentario(b.store->comentarios("b").first());
        QVERIFY(b.store->comentarios("b").isEmpty());
        // The deletion is held back while the insert is pending, although the comment is already
        // gone from the screen.
        QCOMPARE(b.servidor.pendientesDe("borrarComentario"), 0);
        QVERIFY(b.servidor.completar("comentar"));
        QCOMPARE(b.servidor.pendientesDe("borrarComentario"), 1);
    }

    // A write still under way when the session ends is refused (it goes signed out, or its reply is lost):
    // the notice of the ended session, which names it, stays, and no outage is shown.
    void escrituraTrasLaSesion_data() {
        // termina is the write whose failure ends the session, and despues is the other one,
        // refused afterwards. Both orders are tried because either write may be answered first.
        QTest::addColumn<QString>("termina");
        QTest::addColumn<QString>("despues");
        QTest::newRow("the card's save ends it") << "guardar"
                                                 << "comentar";
        QTest::newRow("the comment ends it") << "comentar"
                                             << "guardar";
    }
    void escrituraTrasLaSesion() {
        QFETCH(QString, termina);
        QFETCH(QString, despues);
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        a.titulo = "Sin sesión";
        b.store->editar(a);
        // The edit's wait is over, so its save is now in flight and not just waiting when the
        // session ends.
        b.reloj.avanzar(600ms);
        b.store->comentar("Nota perdida", Comentario::Tipo::comentario, "b");
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        QCOMPARE(b.servidor.pendientesDe("comentar"), 1);
        QVERIFY(b.servidor.fallar(termina, SesionTerminada()));
        QCOMPARE(b.store->fase(), Store::Fase::acceso);
        const std::optional<QString> aviso = b.store->error();
        QVERIFY(aviso && aviso->startsWith("Tu sesión terminó"));
        // The notice names both lost writes, the card by its title and the comment by its text, so
        // that the person can write them again.
        QVERIFY(aviso->contains("«Sin sesión»") && aviso->contains("el comentario «Nota perdida»"));
        // This late refusal must change neither the notice nor the connection state: it follows
        // from the ended session.
        QVERIFY(b.servidor.fallar(despues, ErrorServidor::http(401, R"({"message":"permission denied"})")));
        QCOMPARE(b.store->error(), aviso);
        QVERIFY(!b.store->sinConexion());
    }

    // The per-card reads answer what a scan of the whole comment list answers, after every kind of change
    // to the comments (the reads run before each change, so the change meets a built index).
    void comentariosPorTarjetaAlDia() {
        using T = Comentario::Tipo;
        DatosSocial inicial = datosBase();
        // Two comments share the id "dup" on cards a and c, and k4 belongs to x, which is outside
        // the base cards. An index by card has to handle both.
        inicial.comentarios = {nota("k1", "a", T::cambio),     nota("k2", "b", T::comentario),
                               nota("k3", "a", T::comentario), nota("dup", "a", T::cambio),
                               nota("dup", "c", T::cambio),    nota("k4", "x", T::cambio)};
        DatosSocial recargados = datosBase();
        // Moves k1 from card a to card b and brings in resolved and approving comments, so counts
        // left over from before the reload would show.
        recargados.comentarios = {nota("k1", "b", T::cambio), nota("k5", "c", T::cambio, true),
                                  nota("k6", "c", T::aprobado)};
        const auto primero = [](Banco& b, const QString& tarjeta) {
            return b.store->comentarios(tarjeta).first();
        };
        // The change notice does not load at once; 350 ms take the clock past its wait, and only
        // then is there a load to complete.
        const auto recargar = [](Banco& b, const DatosSocial& d) {
            b.servidor.cambio();
            b.reloj.avanzar(350ms);
            b.completarCarga(d);
        };
        // The steps run in this order on one store, each starting from what the one before left.
        // For instance, reopening works only because the step before resolved the same first
        // comment of card a.
        const std::vector<std::pair<const char*, std::function<void(Banco&)>>> pasos = {
            {"primera carga", [](Banco&) {}},
            {"comentario nuevo", [](Banco& b) { b.store->comentar("otro", T::cambio, "b"); }},
            {"resuelto", [&](Banco& b) { b.store->resolver(primero(b, "a")); }},
            {"reabierto", [&](Banco& b) { b.store->resolver(primero(b, "a")); }},
            {"borrado", [&](Banco& b) { b.store->borrarComentario(primero(b, "b")); }},
            {"borrado de un id que está en dos tarjetas",
             [&](Banco& b) { b.store->borrarComentario(b.store->comentarios("a").last()); }},
            {"tarjeta borrada", [](Banco& b) { b.store->borrar("a"); }},
            {"otro proyecto", [](Banco& b) { b.store->setProyectoID(std::nullopt); }},
            {"comentario en vuelo", [](Banco& b) { b.store->comentar("en vuelo", T::cambio, "c"); }},
            {"recarga por un cambio en tiempo real que conserva el comentario en vuelo",
             [&](Banco& b) { recargar(b, recargados); }},
            {"resuelto tras la recarga", [&](Banco& b) { b.store->resolver(primero(b, "b")); }},
            {"recarga sin comentarios tras las escrituras",
             [&](Banco& b) {
                 // Writes still in flight survive a reload, so all of them have to end before an
                 // empty load can really empty the list. Each kind is completed until none is
                 // left, with the inserts first because a deletion waits for its comment's insert.
                 for (const char* escritura : {"comentar", "resolverComentario", "borrarComentario"}) {
                     while (b.servidor.completar(escritura)) {
                     }
                 }
                 recargar(b, datosBase());
             }},
            {"comentario sobre la recarga vacía",
             [](Banco& b) { b.store->comentar("nuevo", T::comentario, "a"); }},
        };
        Banco b;
        b.entrar(inicial);
        for (const auto& [nombre, paso] : pasos) {
            paso(b);
            // The id "sin" has no comments, so the empty answer is checked as well. Cards found in
            // the comments are added below, including ones that are not in the list of cards.
            QSet<QString> tarjetas{"a", "b", "c", "x", "sin"};
            for (const auto& c : b.store->datos().comentarios) {
                tarjetas.insert(c.publicacionID);
            }
            for (const QString& t : tarjetas) {
                QList<Comentario> esperados;
                int abiertos = 0;
                for (const auto& c : b.store->datos().comentarios) {
                    if (c.publicacionID == t) {
                        esperados << c;
                        // Only unresolved comments of type cambio count as open; a note or an
                        // approval does not, resolved or not.
                        abiertos += c.tipo == T::cambio && !c.resuelto ? 1 : 0;
                    }
                }
                // The lists are compared in order as well as by content. Reading every card here
                // also leaves the index built for the next step.
                if (b.store->comentarios(t) != esperados || b.store->cambiosAbiertos(t) != abiertos) {
                    // Names the step and the card, which a plain comparison inside these loops
                    // would not tell.
                    QFAIL(qPrintable(
                        QStringLiteral("tras «%1», tarjeta %2").arg(QString::fromUtf8(nombre), t)));
                }
            }
        }
        // The steps did what they say: the last reload's list is all that is left, with the new comment.
        QCOMPARE(b.store->comentarios("a").size(), 1);
        QCOMPARE(b.store->datos().comentarios.size(), 1);
    }

    void revision() {
        Banco b;
        DatosSocial d = datosBase();
        // Four old slides against three proposed ones: a result of three shows that the list is
        // replaced whole and that no old slide is left at the end.
        d.publicaciones[0].laminas = {Lamina("vieja 1"), Lamina("vieja 2"), Lamina("vieja 3"),
                                      Lamina("vieja 4")};
        b.entrar(d);
        QSignalSpy pensando(b.store.get(), &Store::pensandoCambiado);
        b.store->revisarConClaude("a");
        QVERIFY(b.store->pensando().contains("a"));
        RevisionClaude r;
        // The empty fields stand for things the model did not propose. The single space in pedido
        // is not empty, so it is applied as it is.
        r.propuesta = {.titulo = "Nuevo",
                       .formato = "reel",
                       .pilar = "",
                       .pedido = " ",
                       .primeras_lineas = {},
                       .laminas = {"1", "2", "3"},
                       .texto = ""};
        QVERIFY(b.servidor.completar("revisarConClaude", r));
        QVERIFY(b.store->pensando().isEmpty());
        // One signal when the wait starts and one when it ends.
        QCOMPARE(pensando.count(), 2);
        // Storing the review is not an edit by the person, so it leaves no save waiting; applying
        // its proposal below does.
        QVERIFY(!b.store->guardando("a"));

        b.store->aplicarPropuesta("a");
        const Publicacion& a = b.store->datos().publicaciones[0];
        QCOMPARE(a.titulo, QString("Nuevo"));
        QCOMPARE(a.formato, FormatoPub::reel);
        QCOMPARE(a.pedido, QString(" "));
        QCOMPARE(a.laminas.size(), 3);
        QCOMPARE(a.laminas[2].texto, QString("3"));
        QVERIFY(b.store->guardando("a"));

        // A review that ends after its card was deleted still clears the waiting state.
        b.store->revisarConClaude("b");
        // The request is still pending when its card goes, so its answer finds no card to write
        // to.
        b.store->borrar("b");
        QVERIFY(b.servidor.fallar("revisarConClaude", ErrorSocial("El modelo no respondió.")));
        QVERIFY(b.store->pensando().isEmpty());
        QCOMPARE(b.store->error(), std::optional<QString>("El modelo no respondió."));
    }
    // The function reads the card from the database, so the review waits for the card's save (waiting or in
    // flight) and is not asked for when that save fails.
    void revisionTrasGuardar_data() {
        // enVuelo sends a first save before a second edit; falla makes the card's save fail, so
        // that the review has nothing current to read.
        QTest::addColumn<bool>("enVuelo");
        QTest::addColumn<bool>("falla");
        QTest::newRow("guardado en espera") << false << false;
        QTest::newRow("guardado en vuelo y otro en espera") << true << false;
        QTest::newRow("guardado fallido") << false << true;
    }
    void revisionTrasGuardar() {
        QFETCH(bool, enVuelo);
        QFETCH(bool, falla);
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        a.pedido = "primero";
        b.store->editar(a);
        if (enVuelo) {
            // Sends the first save and leaves it unanswered, so the edit below has to wait behind
            // it.
            b.reloj.avanzar(600ms);
            QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
            a.pedido = "segundo";
            b.store->editar(a);
        }
        b.store->revisarConClaude("a");
        QVERIFY(b.store->pensando().contains("a"));
        QCOMPARE(b.servidor.pendientesDe("revisarConClaude"), 0);
        if (enVuelo) {
            QVERIFY(b.servidor.completar("guardar"));
        }
        // The clock has not moved since the last edit, so asking for the review is what sends the
        // waiting save early. In the in-flight case it goes out once the first save has ended.
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        // The save carries the newest text: "segundo" when a first save was in flight, otherwise
        // "primero".
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").pedido, a.pedido);
        if (falla) {
            QVERIFY(b.servidor.fallar("guardar", ErrorSocial("sin red")));
            // The review is dropped, not sent late, and the card stops counting as waiting; the
            // error shown is the one of the save.
            QCOMPARE(b.servidor.pendientesDe("revisarConClaude"), 0);
            QVERIFY(b.store->pensando().isEmpty());
            QCOMPARE(b.store->error(), std::optional<QString>("No se pudo guardar «Tarjeta a»: sin red"));
            return;
        }
        QCOMPARE(b.servidor.pendientesDe("revisarConClaude"), 0);
        QVERIFY(b.servidor.completar("guardar"));
        // Only the end of the last save releases the review request.
        QCOMPARE(b.servidor.pendientesDe("revisarConClaude"), 1);
        QVERIFY(b.servidor.completar("revisarConClaude", RevisionClaude{.veredicto = "lista"}));
        QVERIFY(b.store->pensando().isEmpty());
        QCOMPARE(b.store->datos().publicaciones[0].revisionClaude->veredicto, QString("lista"));
    }
    // A reload that does not hold a card made here yet (its save has not ended, or ended after the load
    // began) keeps the card, so that the inspector open on it stays and its edits are not dropped.
    void nuevaSobreviveRecarga() {
        Banco b;
        b.entrar(datosBase());
        // The save of this card is never answered in the test, so the load below is complete
        // without it.
        b.store->crear(tarjeta("n"));
        b.servidor.cambio();
        b.reloj.avanzar(350ms);
        b.completarCarga(datosBase());
        const auto ids = [&] {
            QStringList r;
            for (const auto& p : b.store->datos().publicaciones) {
                r << p.id;
            }
            return r;
        };
        // The loaded cards come first and the kept one follows them.
        QCOMPARE(ids(), (QStringList{"a", "b", "c", "n"}));
        Publicacion n = b.store->datos().publicaciones.last();
        n.texto = "escrito";
        // An edit finds its card by id, so this one would be lost if the reload had dropped the
        // card.
        b.store->editar(n);
        QCOMPARE(b.store->datos().publicaciones.last().texto, QString("escrito"));
    }
};

QTEST_GUILESS_MAIN(PruebaTarjetas)
#include "PruebaTarjetas.moc"
