// Team, profile and project operations; guide, ideas and audits.

#include "Banco.h"
#include "SocialData/ErrorSocial.h"

#include <QTest>

namespace {
// Drives the team, profile, project, guide, ideas and audit operations of a Store against the test
// server in Banco. A test signs in with base data, calls an operation, completes or fails the
// pending server call by its name, and then checks the data shown, the error text and whether a
// reload was asked for. Calls named in servidor.automaticas are answered without the test's help.
// guiaBase builds the guide and audit that entrarConGuia loads for the tests that need them.
DatosGuia guiaBase() {
    DatosGuia g;
    // Sorted by orden, the p1 sections run s1, s2, s5, which is not the order given here. The
    // highest orden, 5.5, makes the next new section 6.5. The section "otra" belongs to p2 and
    // must not appear among p1's.
    g.secciones = {
        SeccionGuia{.id = "s2", .proyectoID = "p1", .titulo = "Dos", .contenido = "b", .orden = 2},
        SeccionGuia{.id = "s1", .proyectoID = "p1", .titulo = "Uno", .contenido = "a", .orden = 1},
        SeccionGuia{.id = "s5", .proyectoID = "p1", .titulo = "Cinco", .contenido = "", .orden = 5.5},
        SeccionGuia{.id = "otra", .proyectoID = "p2", .titulo = "Ajena", .contenido = "x", .orden = 1}};
    ResultadoAuditoria r;
    // aplicarCambio picks these by position: 0 targets a p1 section with an empty title, 1 targets
    // a section of p2, and 2 has no target. Keep the order when adding one.
    r.cambios_guia = {
        CambioGuia{.seccion_id = "s1", .titulo = "", .contenido = "nuevo", .motivo = "m"},
        CambioGuia{.seccion_id = "otra", .titulo = "Robada", .contenido = "y", .motivo = "m"},
        CambioGuia{.seccion_id = std::nullopt, .titulo = "Nueva", .contenido = "z", .motivo = "m"}};
    g.auditorias = {Auditoria{.id = "au",
                              .proyectoID = "p1",
                              .titulo = "Nov",
                              .resultado = r,
                              .estado = Auditoria::Estado::lista,
                              .creada = QDateTime(QDate(2026, 11, 1), QTime(0, 0), Qt::UTC)}};
    return g;
}

// Signs ana in and ends the first load with the guide. The assignment replaces the whole set of
// automatic calls, and it comes before entrar so that both listening calls find their answer
// ready.
void entrarConGuia(Banco& b) {
    b.servidor.automaticas = {"escucharSocial", "escucharGuia"};
    correr(b.store->entrar("ana"));
    b.completarCarga(datosBase(), guiaBase());
}
} // namespace

class PruebaEquipoGuia : public QObject {
    Q_OBJECT

private slots:
    // Either of two things makes a person an administrator: the esAdmin flag of the profile, which
    // counts even with no project open, or an admin membership of the open project. Beto starts
    // with neither, and ana has the membership.
    void administro() {
        Banco b;
        DatosSocial d = datosBase();
        b.entrar(d, "beto");
        QVERIFY(!b.store->administro());
        b.store->setProyectoID(std::nullopt);
        QVERIFY(!b.store->administro());
        Banco c;
        // gente[1] has to stay beto in the base data, since he is the one who signs in next.
        d.gente[1].esAdmin = true;
        c.entrar(d, "beto");
        c.store->setProyectoID(std::nullopt);
        QVERIFY(c.store->administro());
        Banco a;
        a.entrar(datosBase(), "ana");
        QVERIFY(a.store->administro());
        // Without her profile loaded, her admin membership still counts.
        Banco sinPerfil;
        DatosSocial sinAna = datosBase();
        sinAna.gente.removeIf([](const Gente& g) { return g.id == "ana"; });
        sinPerfil.entrar(sinAna, "ana");
        QVERIFY(!sinPerfil.store->yoMismo());
        QVERIFY(sinPerfil.store->administro());
    }

    // The new name shows before the server answers, but the task tells the caller the outcome only
    // afterwards: true as soon as the save succeeds, false only once the reload that follows a
    // failure has ended.
    void nombreInformaSiSeGuardo() {
        Banco b;
        b.entrar(datosBase());
        auto bien = correr(b.store->ponerMiNombre("Ana B"));
        QCOMPARE(b.store->yoMismo()->nombre, QString("Ana B"));
        QVERIFY(!bien.listo());
        QVERIFY(b.servidor.completar("ponerNombre"));
        QVERIFY(bien.listo() && *bien);
        auto mal = correr(b.store->ponerMiNombre("Ana C"));
        QVERIFY(b.servidor.fallar("ponerNombre", ErrorSocial("Sin red.")));
        QVERIFY(!mal.listo()); // it reloads before answering
        b.completarCarga(datosBase());
        QVERIFY(mal.listo() && !*mal);
        QCOMPARE(b.store->error(), std::optional<QString>("Sin red."));
    }

    // Unlike the name, the photo changes only when the server has answered: an upload takes the
    // address the server returns, and a removal keeps the old photo until it succeeds. A refused
    // removal ends its task at once, with no reload to wait for.
    void foto() {
        Banco b;
        b.entrar(datosBase());
        auto subida = correr(b.store->cambiarFoto(QByteArray("jpeg")));
        QVERIFY(b.servidor.completar("subirFoto", QString("https://f/ana.jpg")));
        QVERIFY(subida.listo() && *subida);
        QCOMPARE(b.store->yoMismo()->foto, std::optional<QString>("https://f/ana.jpg"));
        auto quitada = correr(b.store->cambiarFoto(std::nullopt));
        QCOMPARE(b.store->yoMismo()->foto, std::optional<QString>("https://f/ana.jpg"));
        QVERIFY(b.servidor.fallar("quitarFoto", ErrorSocial("No se pudo quitar.")));
        QVERIFY(quitada.listo() && !*quitada);
        QCOMPARE(b.store->yoMismo()->foto, std::optional<QString>("https://f/ana.jpg"));
        QCOMPARE(b.store->error(), std::optional<QString>("No se pudo quitar."));
    }

    // Writes whose failure the screen would otherwise hide: error text and a reload.
    void escriturasFallidasNoSonSilenciosas_data() {
        QTest::addColumn<QString>("llamada");
        QTest::newRow("rename") << "ponerNombre";
        QTest::newRow("withdrawn invitation") << "cancelarInvitacion";
        QTest::newRow("project settings") << "guardarProyecto";
        QTest::newRow("guide section deletion") << "borrarSeccion";
        QTest::newRow("audit deletion") << "borrarAuditoria";
        QTest::newRow("clearing the conversation") << "borrarConversacionIdeas";
        QTest::newRow("applied change's result") << "guardarResultado";
    }

    void escriturasFallidasNoSonSilenciosas() {
        QFETCH(QString, llamada);
        Banco b;
        entrarConGuia(b);
        // The key is the name of the server call that the operation makes, so one text both picks
        // the operation and names the call to fail. A row with no entry here would give an empty
        // std::function, and calling that throws.
        const QHash<QString, std::function<void(Store&)>> operaciones{
            {"ponerNombre", [](Store& s) { s.ponerMiNombre("Ana B"); }},
            {"cancelarInvitacion", [](Store& s) { s.cancelarInvitacion("i1"); }},
            {"guardarProyecto", [](Store& s) { s.guardarProyecto(s.datos().proyectos[0]); }},
            {"borrarSeccion", [](Store& s) { s.borrarSeccion("s1"); }},
            {"borrarAuditoria", [](Store& s) { s.borrarAuditoria("au"); }},
            {"borrarConversacionIdeas", [](Store& s) { s.borrarConversacionIdeas(); }},
            {"guardarResultado", [](Store& s) { s.aplicar(0, "au"); }},
        };
        // An applied change's result is written only once its section is stored.
        b.servidor.automaticas.insert("guardarSeccion");
        operaciones[llamada](*b.store);
        QVERIFY(b.servidor.fallar(llamada, ErrorSocial("Sin permiso.")));
        QCOMPARE(b.store->error(), std::optional<QString>("Sin permiso."));
        // The load at sign-in was completed in entrarConGuia, so the one pending load is the
        // reload caused by the failure.
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
    }

    void miembrosEInvitaciones() {
        Banco b;
        b.entrar(datosBase());
        b.store->quitarMiembro("beto");
        // The member leaves the list before the server has answered.
        QCOMPARE(b.store->datos().miembros.size(), 1);
        QCOMPARE(b.servidor.detalle("quitarMiembro"), QString("beto/p1"));

        auto invitada = correr(b.store->invitar("eva@x", false));
        // The detail joins address and project with an @, so eva@x and p1 give eva@x@p1.
        QCOMPARE(b.servidor.detalle("invitar"), QString("eva@x@p1"));
        QVERIFY(b.servidor.completar("invitar"));
        QVERIFY(!invitada.listo()); // it waits for the reload that shows the invitation
        b.completarCarga(datosBase());
        QVERIFY(invitada.listo() && *invitada);

        auto rechazada = correr(b.store->invitar("eva@x", false));
        QVERIFY(b.servidor.fallar("invitar", ErrorSocial("Esa persona ya está invitada.")));
        // A refusal ends the task at once, while a success waits for its reload.
        QVERIFY(rechazada.listo() && !*rechazada);
        QCOMPARE(b.store->error(), std::optional<QString>("Esa persona ya está invitada."));

        b.store->setProyectoID(std::nullopt);
        // Clears the text of the refused invitation, so that the last check of this test shows
        // that inviting with no open project answers false without an error.
        b.store->setError(std::nullopt);
        auto sinProyecto = correr(b.store->invitar("x@x", true));
        QVERIFY(sinProyecto.listo() && !*sinProyecto);
        QVERIFY(!b.store->error());
    }

    void crearProyecto() {
        Banco b;
        DatosSocial vacio = datosBase();
        // With no projects at all, the new one gets orden 1 and takes the store to the lista
        // phase.
        vacio.proyectos.clear();
        b.entrar(vacio);
        // Set only so that the test can see creating a project clear the selection.
        b.store->setSeleccion("a");
        b.store->crearProyecto("Nuevo", "star", ColorProyecto::rosa);
        const Proyecto p = b.store->datos().proyectos.first();
        QCOMPARE(p.orden, 1.0);
        QCOMPARE(b.store->fase(), Store::Fase::lista);
        QCOMPARE(b.store->proyectoID(), std::optional(p.id));
        QCOMPARE(b.store->seleccion(), std::nullopt);
        // The id of the open project is also written to the settings under "proyecto".
        QCOMPARE(b.ajustes.value("proyecto").toString(), p.id);
        // The creator counts as administrator straight away, while the server call is still
        // pending.
        QVERIFY(b.store->administro());
        // A refused project is not left behind: the failure reloads.
        QVERIFY(b.servidor.fallar("guardarProyecto", ErrorSocial("No se pudo crear.")));
        QCOMPARE(b.store->error(), std::optional<QString>("No se pudo crear."));
        // The reloaded data has no such project, so it leaves the list and no project stays open.
        b.completarCarga(vacio);
        QVERIFY(b.store->datos().proyectos.isEmpty());
        QCOMPARE(b.store->proyectoID(), std::nullopt);

        b.entrar(datosBase());
        b.store->crearProyecto("Otro", "star", ColorProyecto::rosa);
        // This time the data already holds a project, so the new one goes after it.
        QCOMPARE(b.store->datos().proyectos.last().orden, 2.0);
    }

    void secciones() {
        Banco b;
        entrarConGuia(b);
        b.servidor.automaticas.insert("guardarSeccion");
        // Three of the four loaded sections: the one of p2 is left out.
        QCOMPARE(b.store->seccionesDelProyecto().size(), 3);
        QCOMPARE(b.store->seccionesDelProyecto().first().id, QString("s1"));
        const auto nueva = b.store->nuevaSeccion();
        // One more than the highest orden in the project, 5.5 + 1, so the new section sorts last.
        QCOMPARE(nueva->orden, 6.5);
        QCOMPARE(nueva->titulo, QString("Nueva sección"));
        QCOMPARE(b.store->seccionesDelProyecto().last().id, nueva->id);
        b.store->setProyectoID(std::nullopt);
        // A section needs a project to belong to, so with none open nothing is made and the result
        // is empty.
        QVERIFY(!b.store->nuevaSeccion());
        QVERIFY(b.store->seccionesDelProyecto().isEmpty());
    }

    // A proposed change rewrites a section of the audit's own project only.
    void aplicarCambio_data() {
        QTest::addColumn<int>("cambio");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("contenido");
        QTest::addColumn<bool>("seccionNueva");
        QTest::newRow("empty title keeps the section's") << 0 << "Uno"
                                                         << "nuevo" << false;
        // Change 1 names "otra", which belongs to p2. Its text goes into a new p1 section instead,
        // and the p2 section keeps its "x".
        QTest::newRow("another project's section becomes a new one") << 1 << "Robada"
                                                                     << "y" << true;
        QTest::newRow("no target: new section") << 2 << "Nueva"
                                                << "z" << true;
    }

    void aplicarCambio() {
        QFETCH(int, cambio);
        QFETCH(QString, titulo);
        QFETCH(QString, contenido);
        QFETCH(bool, seccionNueva);
        Banco b;
        entrarConGuia(b);
        // The result is written only after the section's save has succeeded, so both calls are
        // answered here.
        b.servidor.automaticas = {"guardarSeccion", "guardarResultado"};
        b.store->aplicar(cambio, "au");
        const auto secciones = b.store->seccionesDelProyecto();
        QCOMPARE(secciones.size(), seccionNueva ? 4 : 3);
        // A new section has the highest orden and so comes last; the rewritten one is s1, which
        // comes first. The reference points into the local copy of the list, so later changes to
        // the store do not move it.
        const SeccionGuia& s = seccionNueva ? secciones.last() : secciones.first();
        QCOMPARE(s.titulo, titulo);
        QCOMPARE(s.contenido, contenido);
        QCOMPARE(s.proyectoID, QString("p1"));
        if (seccionNueva) {
            QCOMPARE(s.orden, 6.5);
        }
        // The other project's is untouched.
        const auto& todas = b.store->guia().secciones;
        const auto otra =
            std::find_if(todas.begin(), todas.end(), [](const SeccionGuia& x) { return x.id == "otra"; });
        QVERIFY(otra != todas.end());
        QCOMPARE(otra->contenido, QString("x"));
        QVERIFY(b.store->guia().auditorias[0].resultado->cambios_guia[cambio].estaAplicado());
        // The audit has changes 0 to 2; an index past the end or below zero does nothing.
        b.store->aplicar(3, "au");
        b.store->aplicar(-1, "au");
        QCOMPARE(b.store->seccionesDelProyecto().size(), secciones.size());
    }

    void ideas() {
        Banco b;
        entrarConGuia(b);
        b.store->pedirIdeas("Algo para enero");
        // The question is shown at once, before the model has answered.
        QCOMPARE(b.store->mensajesDelProyecto().size(), 1);
        QVERIFY(b.store->pensando().contains("p1"));
        // Dated one second after the clock's present time, so that the answer is later than the
        // question.
        const MensajeIdea respuesta{
            .id = "r1", .proyectoID = "p1", .texto = "Ideas", .creado = b.reloj.ahora().addSecs(1)};
        QVERIFY(b.servidor.completar("pedirIdeas", respuesta));
        QCOMPARE(b.store->mensajesDelProyecto().size(), 2);
        QVERIFY(b.store->pensando().contains("p1")); // until the reload has ended
        b.completarCarga(datosBase(), guiaBase());
        QVERIFY(!b.store->pensando().contains("p1"));

        b.store->pedirIdeas("Otra");
        QVERIFY(b.servidor.fallar("pedirIdeas", ErrorSocial("La clave del proyecto no es válida.")));
        QCOMPARE(b.store->error(), std::optional<QString>("La clave del proyecto no es válida."));
        // The base guide loaded just before has no messages, so an empty list means that the
        // failed question itself was taken back. The project still counts as waiting until the
        // reload ends.
        QVERIFY(b.store->mensajesDelProyecto().isEmpty());
        QVERIFY(b.store->pensando().contains("p1"));
        b.completarCarga(datosBase(), guiaBase());
        QVERIFY(!b.store->pensando().contains("p1"));
    }

    void auditorias() {
        Banco b;
        entrarConGuia(b);
        const Auditoria nueva{.id = "n",
                              .proyectoID = "p1",
                              .titulo = "Dic",
                              .creada = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC)};
        const Auditoria antigua{.id = "v",
                                .proyectoID = "p1",
                                .titulo = "Oct",
                                .creada = QDateTime(QDate(2026, 10, 1), QTime(0, 0), Qt::UTC)};
        b.servidor.automaticas.insert("guardarAuditoria");
        // Saved oldest first, yet the list has to run from newest to oldest: December (n),
        // November (au), October (v).
        b.store->guardarAuditoria(antigua);
        b.store->guardarAuditoria(nueva);
        QCOMPARE(b.store->guia().auditorias.first().id, QString("n"));
        QCOMPARE(b.store->auditoriasDelProyecto()[1].id, QString("au"));

        // Keeps the id "n" of the audit just saved, so the new run acts on that one. Starting it
        // sets the state to analizando and removes the old error text before the server answers.
        Auditoria fallida = nueva;
        fallida.estado = Auditoria::Estado::error;
        fallida.error = "antes";
        b.store->auditar(fallida);
        QCOMPARE(b.store->guia().auditorias.first().estado, Auditoria::Estado::analizando);
        QCOMPARE(b.store->guia().auditorias.first().error, std::nullopt);
        QVERIFY(b.servidor.fallar("auditarConClaude", ErrorSocial("El análisis falló.")));
        QCOMPARE(b.store->error(), std::optional<QString>("El análisis falló."));
        // The failure also asks for a reload, which brings back the audit as the server holds it.
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
    }
};

QTEST_GUILESS_MAIN(PruebaEquipoGuia)
#include "PruebaEquipoGuia.moc"
