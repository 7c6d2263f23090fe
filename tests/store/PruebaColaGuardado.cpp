// The save pipeline and the guard of the person's own rows: one write at a time per row, deletions after the
// write in flight, the rule that keeps a row from the loads that cannot have seen its write, and the flush
// before quitting. Races are orders of events on the fake backend and the virtual clock.

#include "Banco.h"
#include "SocialData/Cancelado.h"
#include "SocialData/ErrorSocial.h"
#include "SocialUI/store/ColaGuardado.h"
#include "SocialUI/store/Resguardo.h"

#include <QSignalSpy>
#include <QTest>

namespace {
QStringList ids(const QList<Publicacion>& lista) {
    QStringList r;
    for (const auto& p : lista) {
        r.append(p.id);
    }
    return r;
}

// The smallest row the pipeline works on.
struct Nota {
    QString id;
    QString texto;
    bool operator==(const Nota&) const = default;
};

QString textos(const QList<Nota>& notas) {
    QStringList r;
    for (const auto& n : notas) {
        r.append(n.id + QLatin1Char('=') + n.texto);
    }
    return r.join(QLatin1Char(' '));
}

// The steps before a load is merged, on a guard and its load counter.
using Pasos = std::function<void(Resguardo<Nota>&, quint64& cargas)>;

// A pipeline of notes over a hand-driven backend: every write waits until the test ends it.
struct Cola {
    RelojVirtual reloj;
    quint64 cargas = 0;
    std::vector<QCoro::Task<>> tareas;
    std::deque<std::pair<QString, Aviso<std::exception_ptr>>> escrituras;
    QStringList fallos;
    int cambios = 0;
    ColaGuardado<Nota> cola{
        reloj,
        [this] { return cargas; },
        {.guardadoFallido = [this](const Nota& n, const std::exception&) { fallos.append(n.id); },
         .borradoFallido = [this](const QString& id, const std::exception&) { fallos.append("-" + id); },
         .cambio = [this] { ++cambios; }},
        [this](QCoro::Task<> t) { tareas.push_back(std::move(t)); }};

    explicit Cola(bool conEscritor = true) {
        if (conEscritor) {
            cola.ponerEscritor(ColaGuardado<Nota>::Escritor{
                .guardar = [this](Nota n) { return escribir(n.id + QLatin1Char('=') + n.texto); },
                .borrar = [this](QString id) { return escribir("-" + id); }});
        }
    }
    // Like a backend that goes away, writes still running end as cut short, so none stays suspended.
    ~Cola() {
        while (terminar(std::make_exception_ptr(Cancelado()))) {
        }
    }
    Cola(const Cola&) = delete;
    Cola& operator=(const Cola&) = delete;

    QCoro::Task<> escribir(QString que) {
        Aviso<std::exception_ptr> aviso;
        escrituras.emplace_back(que, aviso);
        if (auto error = co_await aviso) {
            std::rethrow_exception(error);
        }
    }
    QStringList enCurso() const {
        QStringList r;
        for (const auto& e : escrituras) {
            r.append(e.first);
        }
        return r;
    }
    // Ends the oldest write; false when none is running.
    bool terminar(std::exception_ptr error = nullptr) {
        if (escrituras.empty()) {
            return false;
        }
        auto e = std::move(escrituras.front());
        escrituras.pop_front();
        e.second.dar(error);
        return true;
    }
};
} // namespace

Q_DECLARE_METATYPE(Pasos)

class PruebaColaGuardado : public QObject {
    Q_OBJECT

private slots:
    // ---- The pipeline on its own, over any kind of row ---------------------------------------------------

    // Saves of one row: delayed saves collapse into the last, an immediate one cuts the delay short, and a
    // newer version waits for the write in flight, after which only the latest is written.
    void unaEscrituraPorFila() {
        Cola c;
        c.cola.programar({"n", "1"}, 600ms);
        c.reloj.avanzar(300ms);
        c.cola.programar({"n", "2"}, 600ms);
        c.cola.programar({"m", "x"}, 600ms);
        c.reloj.avanzar(599ms);
        QVERIFY(c.enCurso().isEmpty());
        c.reloj.avanzar(1ms);
        QCOMPARE(c.enCurso(), (QStringList{"n=2", "m=x"}));
        c.cola.programar({"n", "3"}, 600ms);
        c.cola.ya({"n", "4"});
        c.cola.programar({"n", "5"}, 600ms);
        c.cola.ya({"n", "6"});
        QCOMPARE(c.enCurso(), (QStringList{"n=2", "m=x"})); // n waits for its write in flight
        QVERIFY(c.terminar());
        QCOMPARE(c.enCurso(), (QStringList{"m=x", "n=6"}));
        QVERIFY(c.cola.guardando("n"));
        QVERIFY(c.terminar());
        QVERIFY(c.terminar());
        QVERIFY(!c.cola.hayEscrituras());
        c.reloj.avanzar(1000ms); // the superseded waits send nothing
        QVERIFY(c.enCurso().isEmpty());
        QVERIFY(c.fallos.isEmpty());
    }

    // A deletion drops the waiting save; with a write in flight it goes after it. Failures reach the owner,
    // and a deletion's failure lets the row come back.
    void borradoTrasLaEscritura() {
        Cola c;
        c.cola.programar({"n", "1"}, 600ms);
        c.cola.borrar("n");
        c.reloj.avanzar(600ms);
        QCOMPARE(c.enCurso(), QStringList{"-n"});
        QVERIFY(c.terminar());

        c.cola.ya({"m", "1"});
        c.cola.borrar("m");
        QCOMPARE(c.enCurso(), QStringList{"m=1"});
        QVERIFY(c.cola.hayEscrituras());
        QVERIFY(c.terminar(std::make_exception_ptr(std::runtime_error("x"))));
        QCOMPARE(c.enCurso(), QStringList{"-m"});
        QVERIFY(c.terminar(std::make_exception_ptr(std::runtime_error("y"))));
        QCOMPARE(c.fallos, (QStringList{"m", "-m"}));
        QVERIFY(!c.cola.hayEscrituras());
        QList<Nota> cargadas{{"m", "servidor"}};
        c.cola.resguardo().aplicar(cargadas, {}, ++c.cargas);
        QCOMPARE(textos(cargadas), QString("m=servidor"));
    }

    // Without a writer (the demo) nothing is sent, and every entry goes once its wait has passed.
    void sinEscritor() {
        Cola c(false);
        c.cola.programar({"n", "1"}, 600ms);
        QVERIFY(c.cola.guardando("n"));
        c.reloj.avanzar(600ms);
        QVERIFY(!c.cola.guardando("n"));
        c.cola.ya({"m", "1"});
        c.cola.borrar("m");
        QVERIFY(!c.cola.hayEscrituras());
        QVERIFY(c.escrituras.empty());
        QVERIFY(c.cambios > 0);
    }

    // The flush sends waiting saves at once and ends when no write is left, or when cut short.
    void vaciar_data() {
        QTest::addColumn<bool>("cortar");
        QTest::addColumn<bool>("hecho");
        QTest::newRow("all written") << false << true;
        QTest::newRow("cut short") << true << false;
    }

    void vaciar() {
        QFETCH(bool, cortar);
        QFETCH(bool, hecho);
        Cola c;
        c.cola.programar({"n", "1"}, 600ms);
        c.cola.ya({"m", "1"});
        c.cola.borrar("m");
        Cancelacion corte;
        auto r = correr(c.cola.vaciar(corte));
        QCOMPARE(c.enCurso(), (QStringList{"m=1", "n=1"}));
        QVERIFY(c.terminar());
        QVERIFY(c.terminar());
        QVERIFY(!r.listo());
        QCOMPARE(c.enCurso(), QStringList{"-m"});
        QCOMPARE(c.cola.pendientes(), QStringList{"m"});
        if (cortar) {
            corte.cancelar();
        } else {
            QVERIFY(c.terminar());
        }
        QVERIFY(r.listo());
        QCOMPARE(*r, hecho);
    }

    // A wait for a row's writes ends as failed when cut short; the write goes on.
    void terminarCortado() {
        Cola c;
        c.cola.ya({"n", "1"});
        Cancelacion corte;
        auto r = correr(c.cola.terminar("n", corte));
        QVERIFY(!r.listo());
        corte.cancelar();
        QVERIFY(r.listo());
        QCOMPARE(*r, false);
        QCOMPARE(c.enCurso(), QStringList{"n=1"});
        QVERIFY(c.cola.guardando("n"));
    }

    // The guard's rule, on one row "x" that the load lacks or brings as "servidor", and a local "x=local".
    void resguardo_data() {
        QTest::addColumn<Pasos>("pasos");
        QTest::addColumn<bool>("cargadaTiene");
        QTest::addColumn<QString>("esperado");
        const auto escribiendo = [](Resguardo<Nota>& r, quint64&) { r.empezar("x"); };
        const auto terminadaTrasEmpezar = [](Resguardo<Nota>& r, quint64& cargas) {
            ++cargas; // this load started before the write ended
            r.empezar("x");
            r.terminar("x");
            --cargas;
        };
        const auto terminadaAntes = [](Resguardo<Nota>& r, quint64&) {
            r.empezar("x");
            r.terminar("x");
        };
        QTest::newRow("write running: added back") << Pasos(escribiendo) << false << "x=local";
        QTest::newRow("write running: not reverted") << Pasos(escribiendo) << true << "x=local";
        QTest::newRow("write ended after the load started: added back")
            << Pasos(terminadaTrasEmpezar) << false << "x=local";
        QTest::newRow("write ended before the load started: the load decides")
            << Pasos(terminadaAntes) << false << "";
        QTest::newRow("write ended before the load started: the load's version")
            << Pasos(terminadaAntes) << true << "x=servidor";
        QTest::newRow("deletion running")
            << Pasos([](Resguardo<Nota>& r, quint64&) { r.empezarBorrado("x"); }) << true << "";
        QTest::newRow("deletion ended after the load started") << Pasos([](Resguardo<Nota>& r, quint64& n) {
            ++n;
            r.empezarBorrado("x");
            r.terminarBorrado("x", true);
            --n;
        }) << true << "";
        QTest::newRow("failed deletion: the load brings it back") << Pasos([](Resguardo<Nota>& r, quint64&) {
            r.empezarBorrado("x");
            r.terminarBorrado("x", false);
        }) << true << "x=servidor";
        QTest::newRow("nothing written: the load decides")
            << Pasos([](Resguardo<Nota>&, quint64&) {}) << false << "";
    }

    void resguardo() {
        QFETCH(Pasos, pasos);
        QFETCH(bool, cargadaTiene);
        QFETCH(QString, esperado);
        quint64 cargas = 0;
        Resguardo<Nota> r([&cargas] { return cargas; });
        pasos(r, cargas);
        QList<Nota> cargadas{{"y", "y"}};
        if (cargadaTiene) {
            cargadas.append(Nota{"x", "servidor"});
        }
        const QList<Nota> locales{{"y", "y"}, {"x", "local"}};
        r.aplicar(cargadas, locales, ++cargas);
        QCOMPARE(textos(cargadas), QString("y=y") + (esperado.isEmpty() ? "" : " " + esperado));
        // A load started after everything ended takes what it brings.
        r.terminar("x");
        r.terminarBorrado("x", true);
        QList<Nota> siguiente{{"x", "servidor"}};
        r.aplicar(siguiente, locales, ++cargas);
        QCOMPARE(textos(siguiente), QString("x=servidor"));
    }

    // ---- Through the store -------------------------------------------------------------------------------

    // A row the person writes while a load is in flight: the load, whose reads ran before the write
    // committed, never removes it, whether the write ends before or after the load answers; only a load
    // that started after the write ended may. One rule for every kind of row.
    void cargaEnVueloNoQuitaLoPropio_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("terminaAntes");
        for (const char* tipo :
             {"guardar", "comentar", "guardarSeccion", "guardarAuditoria", "guardarProyecto", "pedirIdeas"}) {
            QTest::addRow("%s, write ends before the load answers", tipo) << QString(tipo) << true;
            QTest::addRow("%s, write still running", tipo) << QString(tipo) << false;
        }
    }

    void cargaEnVueloNoQuitaLoPropio() {
        QFETCH(QString, tipo);
        QFETCH(bool, terminaAntes);
        Banco b;
        b.entrar(datosBase());
        // Each kind: the write, and whether the store shows the row with that id.
        const QHash<QString, std::function<QString(Store&)>> escribir{
            {"guardar",
             [](Store& s) {
                 s.nuevaPublicacion(EstadoPub::idea, std::nullopt);
                 const Publicacion p = *s.nueva();
                 s.crear(p);
                 return p.id;
             }},
            {"comentar",
             [](Store& s) {
                 s.comentar("Hola", Comentario::Tipo::comentario, "a");
                 return s.comentarios("a").last().id;
             }},
            {"guardarSeccion", [](Store& s) { return s.nuevaSeccion()->id; }},
            {"guardarAuditoria",
             [](Store& s) {
                 s.guardarAuditoria(Auditoria{.id = "au", .proyectoID = "p1", .titulo = "Dic"});
                 return QString("au");
             }},
            {"guardarProyecto",
             [](Store& s) {
                 s.crearProyecto("Nuevo", "star", ColorProyecto::rosa);
                 return *s.proyectoID();
             }},
            {"pedirIdeas",
             [](Store& s) {
                 s.pedirIdeas("¿Ideas?");
                 return s.mensajesDelProyecto().last().id;
             }},
        };
        const QHash<QString, std::function<bool(const Store&, const QString&)>> muestra{
            {"guardar",
             [](const Store& s, const QString& id) { return ids(s.datos().publicaciones).contains(id); }},
            {"comentar",
             [](const Store& s, const QString& id) {
                 return std::any_of(s.datos().comentarios.begin(), s.datos().comentarios.end(),
                                    [&](const Comentario& c) { return c.id == id; });
             }},
            {"guardarSeccion",
             [](const Store& s, const QString& id) {
                 return std::any_of(s.guia().secciones.begin(), s.guia().secciones.end(),
                                    [&](const SeccionGuia& x) { return x.id == id; });
             }},
            {"guardarAuditoria",
             [](const Store& s, const QString& id) {
                 return std::any_of(s.guia().auditorias.begin(), s.guia().auditorias.end(),
                                    [&](const Auditoria& x) { return x.id == id; });
             }},
            {"guardarProyecto",
             [](const Store& s, const QString& id) {
                 return std::any_of(s.datos().proyectos.begin(), s.datos().proyectos.end(),
                                    [&](const Proyecto& x) { return x.id == id; }) &&
                        s.administro();
             }},
            {"pedirIdeas",
             [](const Store& s, const QString& id) {
                 return std::any_of(s.guia().mensajes.begin(), s.guia().mensajes.end(),
                                    [&](const MensajeIdea& x) { return x.id == id; });
             }},
        };

        correr(b.store->cargar()); // a reload starts
        const QString id = escribir[tipo](*b.store);
        QCOMPARE(b.servidor.pendientesDe(tipo), 1);
        if (terminaAntes) {
            QVERIFY(b.servidor.completar(tipo));
        }
        b.completarCarga(datosBase()); // its reads ran before the write committed
        QVERIFY(muestra[tipo](*b.store, id));
        if (!terminaAntes) {
            QVERIFY(b.servidor.completar(tipo));
            QVERIFY(muestra[tipo](*b.store, id));
        }
        // Loads that started after the write ended decide: this backend lost the row.
        while (b.servidor.pendientesDe("cargarSocial") > 0) {
            b.completarCarga(datosBase());
        }
        correr(b.store->cargar());
        b.completarCarga(datosBase());
        QVERIFY(!muestra[tipo](*b.store, id));
    }

    // An audit sent for analysis is not turned back to its old state by a load that started before its
    // save ended.
    void auditoriaEnAnalisisNoVuelveAtras() {
        Banco b;
        DatosGuia guia;
        guia.auditorias = {Auditoria{.id = "au", .proyectoID = "p1", .titulo = "Nov"}};
        b.servidor.automaticas = {"escucharSocial", "escucharGuia"};
        correr(b.store->entrar("ana"));
        b.completarCarga(datosBase(), guia);
        correr(b.store->cargar());
        b.store->auditar(guia.auditorias[0]);
        QVERIFY(b.servidor.completar("guardarAuditoria"));
        b.completarCarga(datosBase(), guia);
        QCOMPARE(b.store->guia().auditorias[0].estado, Auditoria::Estado::analizando);
    }

    // An edit typed in that gap reaches the backend.
    void edicionDeTarjetaRecienCreada() {
        Banco b;
        b.entrar(datosBase());
        correr(b.store->cargar());
        b.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
        Publicacion p = *b.store->nueva();
        b.store->crear(p);
        QVERIFY(b.servidor.completar("guardar"));
        b.completarCarga(datosBase());
        p.titulo = "Escrita en el hueco";
        b.store->editar(p);
        b.reloj.avanzar(600ms);
        QCOMPARE(b.servidor.detalle("guardar"), p.id);
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").titulo, QString("Escrita en el hueco"));
    }

    // Quitting: waiting saves go out at once; the flush waits for them at most the limit, and then names
    // the rows left unsent by id only.
    void enviarPendientes_data() {
        QTest::addColumn<bool>("responde");
        QTest::addColumn<bool>("hecho");
        QTest::newRow("the backend answers") << true << true;
        QTest::newRow("the backend does not answer in time") << false << false;
    }

    void enviarPendientes() {
        QFETCH(bool, responde);
        QFETCH(bool, hecho);
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        a.titulo = "Secreto de Ana";
        b.store->editar(a);
        b.servidor.automaticas.insert("guardarSeccion");
        b.store->nuevaSeccion();
        auto r = correr(b.store->enviarPendientes(3000ms));
        QCOMPARE(b.servidor.detalle("guardar"), QString("a"));
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").titulo, QString("Secreto de Ana"));
        b.reloj.avanzar(2999ms);
        QVERIFY(!r.listo());
        if (responde) {
            QVERIFY(b.servidor.completar("guardar"));
        } else {
            QTest::ignoreMessage(QtWarningMsg, "No se enviaron a tiempo los cambios de: a");
            b.reloj.avanzar(1ms);
        }
        QVERIFY(r.listo());
        QCOMPARE(*r, hecho);
        QCOMPARE(b.reloj.esperasPendientes(), 0);

        // Nothing waiting: done at once.
        if (responde) {
            auto vacio = correr(b.store->enviarPendientes(3000ms));
            QVERIFY(vacio.listo() && *vacio);
        }
    }

    // A burst of edits of one card is one write 0.6 s after the last; two cards write independently.
    void guardadoDiferido() {
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        Publicacion c = b.store->datos().publicaciones[2];
        a.titulo = "A1";
        b.store->editar(a);
        b.reloj.avanzar(300ms);
        a.titulo = "A2";
        b.store->editar(a);
        c.texto = "C";
        b.store->editar(c);
        b.reloj.avanzar(599ms);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 0);
        b.reloj.avanzar(1ms);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 2);
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").titulo, QString("A2"));
        QVERIFY(b.servidor.completar("guardar"));
        QVERIFY(b.servidor.completar("guardar"));
        QVERIFY(!b.store->hayEscrituras());
    }

    // An edit then a move of the same card: one immediate write that carries the edit.
    void moverTrasEditar() {
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        a.titulo = "Editada";
        b.store->editar(a);
        b.store->mover("a", EstadoPub::aprobado);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").titulo, QString("Editada"));
        b.reloj.avanzar(1000ms);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
    }

    // One write at a time per card: an edit during a write waits for it and then only the latest is sent.
    void unaEscrituraALaVez() {
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        a.titulo = "1";
        b.store->editar(a);
        b.reloj.avanzar(600ms);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        a.titulo = "2";
        b.store->editar(a);
        a.titulo = "3";
        b.store->editar(a);
        b.reloj.avanzar(600ms);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1); // the first is still in flight
        QVERIFY(b.servidor.completar("guardar"));
        QVERIFY(b.store->guardando("a"));
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").titulo, QString("3"));
        QVERIFY(b.servidor.completar("guardar"));
        QVERIFY(!b.store->guardando("a"));
    }

    void guardadoFallido() {
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        a.titulo = "";
        b.store->editar(a);
        b.reloj.avanzar(600ms);
        QVERIFY(b.servidor.fallar("guardar", ErrorSocial("Sin conexión.")));
        QCOMPARE(b.store->error(), std::optional<QString>("No se pudo guardar «»: Sin conexión."));
        QCOMPARE(b.store->datos().publicaciones[0].titulo, QString());
        QVERIFY(!b.store->guardando("a"));
    }

    // Deleting cancels a waiting save; with a write in flight the deletion goes after it, and no reload
    // brings the card back while the deletion runs.
    void borrarNoResucita() {
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        b.store->setSeleccion("a");
        b.store->editar(a);
        b.store->borrar("a");
        QCOMPARE(b.store->seleccion(), std::nullopt);
        b.reloj.avanzar(600ms);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 0);
        QCOMPARE(b.servidor.detalle("borrarPublicacion"), QString("a"));

        Publicacion c = b.store->datos().publicaciones[1];
        b.store->mover("c", EstadoPub::grabado);
        b.store->borrar("c");
        QCOMPARE(b.servidor.pendientesDe("borrarPublicacion"), 1); // c waits for its write
        correr(b.store->cargar());
        b.completarCarga(datosBase());
        QCOMPARE(ids(b.store->datos().publicaciones), QStringList{"b"});
        QVERIFY(b.servidor.completar("guardar"));
        QCOMPARE(b.servidor.pendientesDe("borrarPublicacion"), 2);
        QVERIFY(b.servidor.completar("borrarPublicacion"));
        QVERIFY(b.servidor.fallar("borrarPublicacion", ErrorSocial("No se pudo borrar.")));
        QCOMPARE(b.store->error(), std::optional<QString>("No se pudo borrar."));
        QVERIFY(!b.store->hayEscrituras());
        // A refused deletion shows the card again at the next reload; a done one does not.
        correr(b.store->cargar());
        DatosSocial sinA = datosBase();
        sinA.publicaciones.removeFirst();
        b.completarCarga(sinA);
        QCOMPARE(ids(b.store->datos().publicaciones), (QStringList{"b", "c"}));
    }

    // A card with an unfinished save keeps its local version; loads that started before its save ended too.
    void fusionProtegeGuardados() {
        Banco b;
        b.entrar(datosBase());
        Publicacion a = b.store->datos().publicaciones[0];
        a.titulo = "Local";
        b.store->editar(a);
        correr(b.store->cargar());
        b.completarCarga(datosBase());
        QCOMPARE(b.store->datos().publicaciones[0].titulo, QString("Local"));

        b.reloj.avanzar(600ms);
        correr(b.store->cargar()); // started while the write is in flight
        QVERIFY(b.servidor.completar("guardar"));
        QVERIFY(!b.store->guardando("a"));
        b.completarCarga(datosBase());
        QCOMPARE(b.store->datos().publicaciones[0].titulo, QString("Local"));

        correr(b.store->cargar());
        b.completarCarga(datosBase());
        QCOMPARE(b.store->datos().publicaciones[0].titulo, QString("Tarjeta a"));
    }
};

QTEST_GUILESS_MAIN(PruebaColaGuardado)
#include "PruebaColaGuardado.moc"
