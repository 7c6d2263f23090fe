/*
 * Checks that the store shows a change at once but holds back any request that depends on a write
 * still unanswered. A test signs in on a fresh Banco, calls the store, then settles requests by
 * name with completar or fallar, looking between steps at what is pending and what the store
 * shows. Nothing is answered by itself, so a request the test leaves alone stays in flight to its
 * end. Reloads after a change event need the clock moved on as well, while a failed write asks for
 * its reload directly. The static helpers build audits and read the store's guide.
 */
#include "Banco.h"
#include "SocialData/ErrorSocial.h"

#include <QTest>

// Guide, audit and ideas writes against a backend that answers in the order the test chooses.
class PruebaCarrerasGuia : public QObject {
    Q_OBJECT

    static Auditoria auditoria(const QString& id,
                               std::optional<ResultadoAuditoria> resultado = std::nullopt) {
        // The state follows from the result: with one the audit is lista, without one it is
        // borrador, so no test gets a finished audit that has nothing to apply.
        Auditoria a;
        a.id = id;
        a.proyectoID = QStringLiteral("p1");
        a.titulo = QStringLiteral("Marzo");
        a.resultado = std::move(resultado);
        // The parameter was moved from just above, yet the test still holds: a moved-from
        // std::optional keeps its engaged state, and only the value inside it has been emptied.
        a.estado = resultado ? Auditoria::Estado::lista : Auditoria::Estado::borrador;
        a.creada = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        return a;
    }

    static ResultadoAuditoria dosCambios() {
        // Neither change names a section, so applying one adds a new section instead of rewriting
        // an existing one. The two titles differ so that seccionesTitulo can count them apart.
        ResultadoAuditoria r;
        r.resumen = QStringLiteral("r");
        r.cambios_guia = {CambioGuia{.seccion_id = std::nullopt,
                                     .titulo = QStringLiteral("Tono"),
                                     .contenido = QStringLiteral("- cercano"),
                                     .motivo = QStringLiteral("m")},
                          CambioGuia{.seccion_id = std::nullopt,
                                     .titulo = QStringLiteral("Horarios"),
                                     .contenido = QStringLiteral("18:00"),
                                     .motivo = QStringLiteral("m")}};
        return r;
    }

    static const Auditoria* buscar(const Store& s, const QString& id) {
        // Gives the address of the entry itself, or null for an unknown id. The tests look it up
        // again after each step instead of keeping the pointer, since a store call may change the
        // list under it.
        for (const Auditoria& a : s.guia().auditorias)
            if (a.id == id)
                return &a;
        return nullptr;
    }

    static int seccionesTitulo(const Store& s, const QString& titulo) {
        // Counts instead of answering yes or no, so that a section added twice shows up as 2. Each
        // comparison adds 1 when the titles match and 0 when they don't.
        int n = 0;
        for (const SeccionGuia& x : s.guia().secciones)
            n += x.titulo == titulo;
        return n;
    }

private slots:
    void analizarEsperaAlBorradorGuardado_data() {
        // Both rows share the steps up to the draft's answer. From there one follows the analysis
        // to its end and the other checks that it never starts.
        QTest::addColumn<bool>("borradorFalla");
        QTest::newRow("el borrador se guarda") << false;
        QTest::newRow("el borrador no se guarda") << true;
    }
    void analizarEsperaAlBorradorGuardado() {
        QFETCH(bool, borradorFalla);
        Banco b;
        b.entrar(datosBase());
        const Auditoria a = auditoria(QStringLiteral("a1"));
        // The analysis is asked for while the draft's own save is unanswered. Sent straight away,
        // it could reach the backend before the audit it refers to exists there.
        b.store->guardarAuditoria(a);
        b.store->auditar(a);
        // The screen is ahead of the backend here: the store already reads analizando while the
        // write in flight still carries borrador.
        QCOMPARE(buscar(*b.store, "a1")->estado, Auditoria::Estado::analizando);
        // Only the draft's write is out; the marked copy waits for it.
        QCOMPARE(b.servidor.pendientesDe("guardarAuditoria"), 1);
        QCOMPARE(b.servidor.argumento<Auditoria>("guardarAuditoria").estado, Auditoria::Estado::borrador);
        if (borradorFalla) {
            // Losing the draft drops what was queued behind it: neither the marked copy nor the
            // analysis goes out. One cargarSocial does, to bring the store back to what the
            // backend really holds.
            QVERIFY(b.servidor.fallar("guardarAuditoria", ErrorSocial(QStringLiteral("sin red"))));
            QCOMPARE(b.store->error(), QStringLiteral("sin red"));
            QCOMPARE(b.servidor.pendientesDe("guardarAuditoria"), 0);
            QCOMPARE(b.servidor.pendientesDe("auditarConClaude"), 0);
            QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
            return;
        }
        // Three steps in a row: the draft's answer releases the marked copy, and the answer to the
        // marked copy releases the analysis. After the first answer the analysis must still be at
        // 0.
        QVERIFY(b.servidor.completar("guardarAuditoria"));
        QCOMPARE(b.servidor.argumento<Auditoria>("guardarAuditoria").estado, Auditoria::Estado::analizando);
        QCOMPARE(b.servidor.pendientesDe("auditarConClaude"), 0);
        QVERIFY(b.servidor.completar("guardarAuditoria"));
        QCOMPARE(b.servidor.detalle("auditarConClaude"), QStringLiteral("a1"));
        // A second press while the request runs asks for nothing more.
        b.store->auditar(*buscar(*b.store, "a1"));
        QCOMPARE(b.servidor.pendientesDe("guardarAuditoria"), 0);
        // Success asks for no reload, unlike the failing row, which leaves one cargarSocial
        // pending.
        QVERIFY(b.servidor.completar("auditarConClaude"));
        QVERIFY(!b.store->error());
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
    }

    void borrarEsperaLaEscrituraEnCurso() {
        Banco b;
        b.entrar(datosBase());
        const auto s =
            SeccionGuia{.id = "s1", .proyectoID = "p1", .titulo = "T", .contenido = "", .orden = 1};
        b.store->guardarSeccion(s);
        // If the delete overtook the save, the save would arrive last and bring the section back.
        b.store->borrarSeccion(QStringLiteral("s1"));
        QCOMPARE(b.servidor.pendientesDe("borrarSeccion"), 0);
        QVERIFY(b.servidor.completar("guardarSeccion"));
        QCOMPARE(b.servidor.detalle("borrarSeccion"), QStringLiteral("s1"));
        // Two saves of one section go out one after the other, in order.
        auto s2 = s;
        s2.id = QStringLiteral("s2");
        b.store->guardarSeccion(s2);
        s2.titulo = QStringLiteral("después");
        b.store->guardarSeccion(s2);
        // The first save is out with title T and the second is held. Were both sent together, the
        // older title could arrive last and win.
        QCOMPARE(b.servidor.pendientesDe("guardarSeccion"), 1);
        QCOMPARE(b.servidor.argumento<SeccionGuia>("guardarSeccion").titulo, QStringLiteral("T"));
        QVERIFY(b.servidor.completar("guardarSeccion"));
        QCOMPARE(b.servidor.argumento<SeccionGuia>("guardarSeccion").titulo, QStringLiteral("después"));
    }

    void aplicadoSoloTrasGuardarSeccionYResultado() {
        Banco b;
        b.entrar(datosBase());
        b.store->setProyectoID(QStringLiteral("p1"));
        // The audit is stored and answered first, so that the writes counted further down come
        // from aplicar alone.
        b.store->guardarAuditoria(auditoria(QStringLiteral("a1"), dosCambios()));
        QVERIFY(b.servidor.completar("guardarAuditoria"));

        // Two changes of one audit are applied without waiting. Their sections are separate
        // records and are saved side by side, but both marks live in the same stored result, so
        // those writes have to take turns.
        b.store->aplicar(0, QStringLiteral("a1"));
        b.store->aplicar(1, QStringLiteral("a1"));
        // The sections show at once; nothing reads as applied yet, and a second press adds no section.
        QCOMPARE(seccionesTitulo(*b.store, "Tono"), 1);
        // A change passes through a middle state: its section is visible and aplicando is true,
        // but estaAplicado stays false until both the section and the result are stored.
        QVERIFY(b.store->aplicando("a1", 0));
        QVERIFY(!buscar(*b.store, "a1")->resultado->cambios_guia[0].estaAplicado());
        b.store->aplicar(0, QStringLiteral("a1"));
        QCOMPARE(seccionesTitulo(*b.store, "Tono"), 1);
        // One save for each of the two changes. The repeated press on change 0 would have made it
        // 3.
        QCOMPARE(b.servidor.pendientesDe("guardarSeccion"), 2);

        QVERIFY(b.servidor.completar("guardarSeccion"));
        QVERIFY(b.servidor.completar("guardarSeccion"));
        // Both sections are stored, yet just one result is out. The second waits, because each
        // write carries the whole list of changes.
        QCOMPARE(b.servidor.pendientesDe("guardarResultado"), 1);
        QVERIFY(b.servidor.completar("guardarResultado"));
        QVERIFY(buscar(*b.store, "a1")->resultado->cambios_guia[0].estaAplicado());
        QVERIFY(!b.store->aplicando("a1", 0));
        // The second result is built when it is sent: it keeps the first mark.
        const auto segundo = b.servidor.argumento<ResultadoAuditoria>("guardarResultado");
        QVERIFY(segundo.cambios_guia[0].estaAplicado());
        QVERIFY(segundo.cambios_guia[1].estaAplicado());
        QVERIFY(b.servidor.completar("guardarResultado"));
        QVERIFY(buscar(*b.store, "a1")->resultado->cambios_guia[1].estaAplicado());
        QVERIFY(!b.store->error());
    }

    void aplicarQueFallaNoSeMarca() {
        Banco b;
        b.entrar(datosBase());
        b.store->setProyectoID(QStringLiteral("p1"));
        b.store->guardarAuditoria(auditoria(QStringLiteral("a1"), dosCambios()));
        QVERIFY(b.servidor.completar("guardarAuditoria"));
        b.store->aplicar(0, QStringLiteral("a1"));
        // The chain stops at its first link: with no section stored, no result is written, the
        // change keeps no mark, and aplicando goes back to false so that it can be pressed again.
        QVERIFY(b.servidor.fallar("guardarSeccion", ErrorSocial(QStringLiteral("sin permiso"))));
        QCOMPARE(b.store->error(), QStringLiteral("sin permiso"));
        QCOMPARE(b.servidor.pendientesDe("guardarResultado"), 0);
        QVERIFY(!buscar(*b.store, "a1")->resultado->cambios_guia[0].estaAplicado());
        QVERIFY(!b.store->aplicando("a1", 0));
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
    }

    void mensajeSobreviveRecargaHastaBorrarConversacion() {
        Banco b;
        b.entrar(datosBase());
        b.store->setProyectoID(QStringLiteral("p1"));
        // The message is in the conversation before the backend answers. The request is never
        // answered in this test, so the message exists in the store alone.
        b.store->pedirIdeas(QStringLiteral("hola"));
        QCOMPARE(b.store->mensajesDelProyecto().size(), 1);
        // A change event's reload that does not have the message yet keeps it.
        b.servidor.cambio();
        b.reloj.avanzar(1s);
        b.completarCarga(datosBase());
        QCOMPARE(b.store->mensajesDelProyecto().size(), 1);
        // One request per project at a time.
        b.store->pedirIdeas(QStringLiteral("otra"));
        QCOMPARE(b.servidor.pendientesDe("pedirIdeas"), 1);
        QCOMPARE(b.store->mensajesDelProyecto().size(), 1);
        // Cleared, the conversation stays empty after a reload.
        b.store->borrarConversacionIdeas();
        b.servidor.cambio();
        b.reloj.avanzar(1s);
        b.completarCarga(datosBase());
        QCOMPARE(b.store->mensajesDelProyecto().size(), 0);
    }

    // A load that read the conversation before it was cleared, and answers after, does not bring it back.
    void conversacionBorradaNoVuelveConUnaCargaAnterior() {
        Banco b;
        // These are messages the backend already has, unlike the one above that was only typed
        // here. They arrive through a reload because the sign-in data carries no guide.
        DatosGuia guia;
        for (const char* id : {"m1", "m2"})
            guia.mensajes.append(MensajeIdea{.id = id,
                                             .proyectoID = "p1",
                                             .texto = "idea",
                                             .creado = QDateTime(QDate(2026, 3, 1), QTime(9, 0))});
        b.entrar(datosBase());
        b.servidor.cambio();
        b.reloj.avanzar(1s);
        b.completarCarga(datosBase(), guia);
        b.store->setProyectoID(QStringLiteral("p1"));
        QCOMPARE(b.store->mensajesDelProyecto().size(), 2);
        // The order matters: the load is sent before the clearing, which the pending count
        // confirms, and answers after it with both messages still in its data.
        b.servidor.cambio();
        b.reloj.avanzar(1s);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
        b.store->borrarConversacionIdeas();
        b.completarCarga(datosBase(), guia);
        QCOMPARE(b.store->mensajesDelProyecto().size(), 0);
        // Once the clearing is stored, a later load decides.
        QVERIFY(b.servidor.completar("borrarConversacionIdeas"));
        b.servidor.cambio();
        b.reloj.avanzar(1s);
        b.completarCarga(datosBase());
        QCOMPARE(b.store->mensajesDelProyecto().size(), 0);
    }

    void mensajeSeVaSiFallaLaPeticion() {
        Banco b;
        b.entrar(datosBase());
        b.store->setProyectoID(QStringLiteral("p1"));
        b.store->pedirIdeas(QStringLiteral("hola"));
        // The failure takes the message away at once, but the project stays in pensando until the
        // reload it asked for has been answered. No clock step is needed for that reload.
        QVERIFY(b.servidor.fallar("pedirIdeas", ErrorSocial(QStringLiteral("Clave inválida"))));
        QCOMPARE(b.store->error(), QStringLiteral("Clave inválida"));
        QCOMPARE(b.store->mensajesDelProyecto().size(), 0);
        QVERIFY(b.store->pensando().contains("p1"));
        b.completarCarga(datosBase());
        QCOMPARE(b.store->mensajesDelProyecto().size(), 0);
        QVERIFY(!b.store->pensando().contains("p1"));
    }
};

// Runs on a core application without windows, since the tests touch the store alone. The moc
// include that follows is needed because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(PruebaCarrerasGuia)
#include "PruebaCarrerasGuia.moc"
