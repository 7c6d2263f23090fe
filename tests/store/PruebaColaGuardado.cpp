// The save pipeline and the guard of the person's own rows: one write at a time per row, deletions after the
// write in flight, the rule that keeps a row from the loads that cannot have seen its write, and the flush
// before quitting. Races are orders of events on the fake backend and the virtual clock.

#include "Banco.h"
#include "SocialData/Cancelado.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ErrorSocial.h"
#include "SocialUI/store/ColaGuardado.h"
#include "SocialUI/store/Resguardo.h"

#include <QRegularExpression>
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

// The data the table of write operations acts on: the base data, with ana's photo, a comment on "a" and an
// invitation, and a guide with one section and one audit.
DatosSocial datosTabla() {
    DatosSocial d = datosBase();
    d.gente[0].foto = QStringLiteral("https://fotos/vieja.jpg");
    d.comentarios = {Comentario{.id = "k1",
                                .publicacionID = "a",
                                .autorID = QStringLiteral("beto"),
                                .texto = "Cambiar foto",
                                .tipo = Comentario::Tipo::cambio,
                                .resuelto = false,
                                .creado = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC)}};
    d.invitaciones = {Invitacion{.id = "i1", .correo = "cora@x", .proyectoID = "p1", .esAdmin = false}};
    return d;
}

DatosGuia guiaTabla() {
    DatosGuia g;
    g.secciones = {SeccionGuia{
        .id = "s1", .proyectoID = "p1", .titulo = "Lo que sabemos", .contenido = "- Carruseles", .orden = 1}};
    g.auditorias = {Auditoria{.id = "au1", .proyectoID = "p1", .titulo = "Nov", .datos = "Seguidores: 10"}};
    return g;
}

void entrarConTodo(Banco& b) {
    b.servidor.automaticas = {"escucharSocial", "escucharGuia"};
    correr(b.store->entrar("ana"));
    b.completarCarga(datosTabla(), guiaTabla());
}

template <typename T, typename P> bool hay(const QList<T>& lista, P pred) {
    return std::any_of(lista.begin(), lista.end(), pred);
}

std::optional<Publicacion> tarjetaDe(const Store& s, const QString& id) {
    for (const auto& p : s.datos().publicaciones) {
        if (p.id == id) {
            return p;
        }
    }
    return std::nullopt;
}

// One write operation of the store: what the person does, the backend call it makes, and whether its
// change shows in the store.
struct Operacion {
    QString llamada;
    std::function<void(Banco&)> hacer;
    std::function<bool(const Store&)> muestra;
    // Shown before the backend has it (everything but the photo, which is uploaded first).
    bool enseguida = true;
    // A backend that does not answer leaves it waiting to be tried again (the photo's screen waits for its
    // upload and says when it failed; an ideas request is a question to the model, not a row).
    bool reintenta = true;
};

const QMap<QString, Operacion>& operaciones() {
    static const QMap<QString, Operacion> tabla{
        {"card edit",
         {"guardar",
          [](Banco& b) {
              Publicacion a = *tarjetaDe(*b.store, "a");
              a.titulo = "Editada";
              b.store->editar(a);
              b.reloj.avanzar(600ms);
          },
          [](const Store& s) { return tarjetaDe(s, "a")->titulo == "Editada"; }}},
        {"new card",
         {"guardar", [](Banco& b) { b.store->crear(tarjeta("n")); },
          [](const Store& s) { return tarjetaDe(s, "n").has_value(); }}},
        {"card move",
         {"guardar", [](Banco& b) { b.store->mover("a", EstadoPub::aprobado); },
          [](const Store& s) { return tarjetaDe(s, "a")->estado == EstadoPub::aprobado; }}},
        {"card scheduled",
         {"guardar", [](Banco& b) { b.store->programar("a", QDate(2026, 5, 4)); },
          [](const Store& s) { return tarjetaDe(s, "a")->fechaSalida.has_value(); }}},
        {"card deleted",
         {"borrarPublicacion", [](Banco& b) { b.store->borrar("a"); },
          [](const Store& s) { return !tarjetaDe(s, "a"); }}},
        {"comment",
         {"comentar", [](Banco& b) { b.store->comentar("Hola", Comentario::Tipo::comentario, "b"); },
          [](const Store& s) {
              return hay(s.datos().comentarios, [](const Comentario& c) { return c.texto == "Hola"; });
          }}},
        {"comment resolved",
         {"resolverComentario", [](Banco& b) { b.store->resolver(b.store->datos().comentarios[0]); },
          [](const Store& s) {
              return hay(s.datos().comentarios, [](const Comentario& c) { return c.resuelto; });
          }}},
        {"comment deleted",
         {"borrarComentario", [](Banco& b) { b.store->borrarComentario(b.store->datos().comentarios[0]); },
          [](const Store& s) { return s.datos().comentarios.isEmpty(); }}},
        {"own name",
         {"ponerNombre", [](Banco& b) { correr(b.store->ponerMiNombre("Ana María")); },
          [](const Store& s) { return s.yoMismo()->nombre == "Ana María"; }}},
        {"own photo",
         {"subirFoto", [](Banco& b) { correr(b.store->cambiarFoto(QByteArray("jpeg"))); },
          [](const Store& s) { return s.yoMismo()->foto == QString("https://fotos/x.jpg"); }, false, false}},
        {"own photo removed",
         {"quitarFoto", [](Banco& b) { correr(b.store->cambiarFoto(std::nullopt)); },
          [](const Store& s) { return !s.yoMismo()->foto; }, false, false}},
        {"member removed",
         {"quitarMiembro", [](Banco& b) { b.store->quitarMiembro("beto"); },
          [](const Store& s) {
              return !hay(s.datos().miembros, [](const MiembroProyecto& m) { return m.perfilID == "beto"; });
          }}},
        {"invitation withdrawn",
         {"cancelarInvitacion", [](Banco& b) { b.store->cancelarInvitacion("i1"); },
          [](const Store& s) { return s.datos().invitaciones.isEmpty(); }}},
        {"new project",
         {"guardarProyecto", [](Banco& b) { b.store->crearProyecto("Nuevo", "star", ColorProyecto::rosa); },
          [](const Store& s) {
              return hay(s.datos().proyectos, [](const Proyecto& p) { return p.nombre == "Nuevo"; }) &&
                     s.administro();
          }}},
        {"project settings",
         {"guardarProyecto",
          [](Banco& b) {
              Proyecto p = b.store->datos().proyectos[0];
              p.nombre = "Renombrado";
              b.store->guardarProyecto(p);
          },
          [](const Store& s) { return s.datos().proyectos[0].nombre == "Renombrado"; }}},
        {"new section",
         {"guardarSeccion", [](Banco& b) { b.store->nuevaSeccion(); },
          [](const Store& s) { return s.guia().secciones.size() == 2; }}},
        {"section edit",
         {"guardarSeccion",
          [](Banco& b) {
              SeccionGuia x = b.store->guia().secciones[0];
              x.contenido = "- Reels";
              b.store->guardarSeccion(x);
          },
          [](const Store& s) { return s.guia().secciones[0].contenido == "- Reels"; }}},
        {"section deleted",
         {"borrarSeccion", [](Banco& b) { b.store->borrarSeccion("s1"); },
          [](const Store& s) { return s.guia().secciones.isEmpty(); }}},
        {"new audit",
         {"guardarAuditoria",
          [](Banco& b) {
              b.store->guardarAuditoria(Auditoria{.id = "au2", .proyectoID = "p1", .titulo = "Dic"});
          },
          [](const Store& s) {
              return hay(s.guia().auditorias, [](const Auditoria& a) { return a.id == "au2"; });
          }}},
        {"audit deleted",
         {"borrarAuditoria", [](Banco& b) { b.store->borrarAuditoria("au1"); },
          [](const Store& s) { return s.guia().auditorias.isEmpty(); }}},
        {"ideas request",
         {"pedirIdeas", [](Banco& b) { b.store->pedirIdeas("¿Ideas?"); },
          [](const Store& s) {
              return hay(s.guia().mensajes, [](const MensajeIdea& m) { return m.texto == "¿Ideas?"; });
          },
          true, false}},
    };
    return tabla;
}

// A write that ends at once.
QCoro::Task<> escrituraHecha() {
    co_return;
}

// The steps before a load is merged, on a guard and its load counter.
using Pasos = std::function<void(Resguardo<Nota>&, quint64& cargas)>;

// A pipeline of notes over a hand-driven backend: every write waits until the test ends it.
struct Cola {
    RelojVirtual reloj;
    quint64 cargas = 0;
    std::vector<QCoro::Task<>> tareas;
    std::deque<std::pair<QString, Promesa<std::exception_ptr>>> escrituras;
    QStringList fallos;
    // The version each save was based on, in order.
    QStringList bases;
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
                .guardar =
                    [this](Nota n, std::optional<Nota> base) {
                        bases.append(base ? base->texto : QStringLiteral("(entera)"));
                        return escribir(n.id + QLatin1Char('=') + n.texto);
                    },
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
        Promesa<std::exception_ptr> promesa;
        escrituras.emplace_back(que, promesa);
        if (auto error = co_await promesa) {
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
        c.cola.resguardo().resguardar(cargadas, {}, ++c.cargas);
        QCOMPARE(textos(cargadas), QString("m=servidor"));
    }

    // A writer that answers at once (the demo's): every entry goes once its wait has passed, and a save and
    // deletion made together leave nothing behind.
    void escritorInmediato() {
        Cola c(false);
        QStringList hechas;
        c.cola.ponerEscritor(ColaGuardado<Nota>::Escritor{.guardar =
                                                              [&hechas](Nota n, std::optional<Nota>) {
                                                                  hechas.append(n.id + QLatin1Char('=') +
                                                                                n.texto);
                                                                  return escrituraHecha();
                                                              },
                                                          .borrar =
                                                              [&hechas](QString id) {
                                                                  hechas.append("-" + id);
                                                                  return escrituraHecha();
                                                              }});
        c.cola.programar({"n", "1"}, 600ms);
        QVERIFY(c.cola.guardando("n"));
        c.reloj.avanzar(600ms);
        QVERIFY(!c.cola.guardando("n"));
        c.cola.ya({"m", "1"});
        c.cola.borrar("m");
        QVERIFY(!c.cola.hayEscrituras());
        QVERIFY(c.escrituras.empty());
        QCOMPARE(hechas, (QStringList{"n=1", "m=1", "-m"}));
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
        r.resguardar(cargadas, locales, ++cargas);
        QCOMPARE(textos(cargadas), QString("y=y") + (esperado.isEmpty() ? "" : " " + esperado));
        // A load started after everything ended takes what it brings.
        r.terminar("x");
        r.terminarBorrado("x", true);
        QList<Nota> siguiente{{"x", "servidor"}};
        r.resguardar(siguiente, locales, ++cargas);
        QCOMPARE(textos(siguiente), QString("x=servidor"));
    }

    // A save carries the version the backend has: the row before the first change, then the version last
    // written. A row made here goes whole until a write of it is stored, even after a refused one.
    void base() {
        Cola c;
        c.cola.programar({"n", "2"}, Nota{"n", "1"}, 600ms);
        c.cola.programar({"n", "3"}, Nota{"n", "2"}, 600ms);
        c.reloj.avanzar(600ms);
        c.cola.programar({"n", "4"}, Nota{"n", "3"}, 600ms);
        c.reloj.avanzar(600ms);
        QVERIFY(c.terminar());
        QVERIFY(c.terminar());
        c.cola.ya({"m", "1"}, std::nullopt);
        QVERIFY(c.terminar(std::make_exception_ptr(std::runtime_error("rechazada"))));
        c.cola.ya({"m", "2"}, Nota{"m", "1"});
        QVERIFY(c.terminar());
        c.cola.ya({"m", "3"}, Nota{"m", "2"});
        QVERIFY(c.terminar());
        QCOMPARE(c.bases, (QStringList{"1", "3", "(entera)", "(entera)", "2"}));
    }

    // A write the backend did not answer stays due and guarded, and is tried again after a growing wait, or
    // at once when asked; a refused one ends as before. The owner hears of every failed try.
    void sinRespuesta() {
        Cola c;
        c.cola.ya({"n", "1"}, Nota{"n", "0"});
        QVERIFY(c.terminar(std::make_exception_ptr(ErrorServidor::red(ErrorServidor::Tipo::NoConecta))));
        QVERIFY(c.cola.guardando("n"));
        QVERIFY(c.enCurso().isEmpty());
        QList<Nota> cargadas{{"n", "servidor"}};
        c.cola.resguardo().resguardar(cargadas, {{"n", "1"}}, ++c.cargas);
        QCOMPARE(textos(cargadas), QString("n=1"));
        c.reloj.avanzar(999ms);
        QVERIFY(c.enCurso().isEmpty());
        c.reloj.avanzar(1ms);
        QCOMPARE(c.enCurso(), QStringList{"n=1"});
        QVERIFY(c.terminar(std::make_exception_ptr(ErrorServidor::http(503, {}))));
        // A change meanwhile is what the next try sends.
        c.cola.programar({"n", "2"}, Nota{"n", "1"}, 600ms);
        c.reloj.avanzar(600ms);
        QCOMPARE(c.enCurso(), QStringList{"n=2"});
        QVERIFY(c.terminar(std::make_exception_ptr(ErrorServidor::red(ErrorServidor::Tipo::TiempoAgotado))));
        c.reloj.avanzar(3000ms);
        QVERIFY(c.enCurso().isEmpty()); // the third wait is four seconds
        c.cola.reintentarYa();
        QCOMPARE(c.enCurso(), QStringList{"n=2"});
        QVERIFY(c.terminar());
        QVERIFY(!c.cola.hayEscrituras());
        c.reloj.avanzar(10000ms);
        QVERIFY(c.enCurso().isEmpty());
        QCOMPARE(c.fallos, (QStringList{"n", "n", "n"}));
        // Written on the version stored before the outage until one got through.
        QCOMPARE(c.bases, (QStringList{"0", "0", "0", "0"}));

        // Refused (an error reply of the backend): the entry ends.
        c.cola.ya({"m", "1"});
        QVERIFY(c.terminar(std::make_exception_ptr(ErrorServidor::http(409, {}))));
        QVERIFY(!c.cola.hayEscrituras());
    }

    // A deletion the backend did not answer keeps the row out of every load and is tried again.
    void borradoSinRespuesta() {
        Cola c;
        c.cola.borrar("n");
        QVERIFY(c.terminar(std::make_exception_ptr(ErrorServidor::red(ErrorServidor::Tipo::NoConecta))));
        QVERIFY(c.cola.hayEscrituras());
        QList<Nota> cargadas{{"n", "servidor"}};
        c.cola.resguardo().resguardar(cargadas, {}, ++c.cargas);
        QVERIFY(cargadas.isEmpty());
        c.cola.reintentarYa();
        QCOMPARE(c.enCurso(), QStringList{"-n"});
        QVERIFY(c.terminar());
        QVERIFY(!c.cola.hayEscrituras());
        QCOMPARE(c.fallos, QStringList{"-n"});
    }

    // The flush tries what waits again and ends once nothing is under way, saying whether all got through.
    void vaciarSinRespuesta() {
        Cola c;
        c.cola.ya({"n", "1"});
        QVERIFY(c.terminar(std::make_exception_ptr(ErrorServidor::red(ErrorServidor::Tipo::NoConecta))));
        auto r = correr(c.cola.vaciar());
        QCOMPARE(c.enCurso(), QStringList{"n=1"});
        QVERIFY(!r.listo());
        QVERIFY(c.terminar(std::make_exception_ptr(ErrorServidor::red(ErrorServidor::Tipo::NoConecta))));
        QVERIFY(r.listo());
        QCOMPARE(*r, false);
        QCOMPARE(c.cola.pendientes(), QStringList{"n"});
        QCOMPARE(c.cola.filasPendientes(), (QList<Nota>{{"n", "1"}}));
    }

    // ---- Through the store -------------------------------------------------------------------------------

    // Every write operation of the store against the guard. A row the person writes while a load is in
    // flight: the load, whose reads ran before the write committed, never reverts or removes it, whether the
    // write ends before or after the load answers; only a load that started after the write ended may.
    void cargaEnVueloNoQuitaLoPropio_data() {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<bool>("terminaAntes");
        for (const QString& nombre : operaciones().keys()) {
            QTest::addRow("%s, write ends before the load answers", qPrintable(nombre)) << nombre << true;
            QTest::addRow("%s, write still running", qPrintable(nombre)) << nombre << false;
        }
    }

    void cargaEnVueloNoQuitaLoPropio() {
        QFETCH(QString, operacion);
        QFETCH(bool, terminaAntes);
        const Operacion& op = operaciones()[operacion];
        Banco b;
        entrarConTodo(b);

        correr(b.store->cargar()); // a reload starts
        op.hacer(b);
        QCOMPARE(b.servidor.pendientesDe(op.llamada), 1);
        if (terminaAntes) {
            QVERIFY(b.servidor.completar(op.llamada));
        }
        b.completarCarga(datosTabla(), guiaTabla()); // its reads ran before the write committed
        // The photo shows only once it is stored.
        QCOMPARE(op.muestra(*b.store), terminaAntes || op.enseguida);
        if (!terminaAntes) {
            QVERIFY(b.servidor.completar(op.llamada));
            QVERIFY(op.muestra(*b.store));
        }
        // Loads that started after the write ended decide: this backend lost the change.
        while (b.servidor.pendientesDe("cargarSocial") > 0) {
            b.completarCarga(datosTabla(), guiaTabla());
        }
        correr(b.store->cargar());
        b.completarCarga(datosTabla(), guiaTabla());
        QVERIFY(!op.muestra(*b.store));
    }

    // A write the backend did not answer waits, guarded from every reload, and is tried again: after a wait,
    // and at once when the change channel joins again. No alert takes the keyboard: the store says it cannot
    // reach the backend until the write is stored.
    void sinRespuestaNoSePierde_data() {
        QTest::addColumn<QString>("operacion");
        for (auto it = operaciones().begin(); it != operaciones().end(); ++it) {
            if (it->reintenta) {
                QTest::newRow(qPrintable(it.key())) << it.key();
            }
        }
    }

    void sinRespuestaNoSePierde() {
        QFETCH(QString, operacion);
        const Operacion& op = operaciones()[operacion];
        Banco b;
        entrarConTodo(b);
        op.hacer(b);
        QSignalSpy conexion(b.store.get(), &Store::sinConexionCambiada);
        QVERIFY(b.servidor.fallar(op.llamada, ErrorServidor::red(ErrorServidor::Tipo::NoConecta)));
        QCOMPARE(b.store->error(), std::nullopt);
        QVERIFY(b.store->sinConexion());
        QCOMPARE(conexion.count(), 1);
        QVERIFY(b.store->hayEscrituras());
        // Were it left behind at quitting, the log would name its table and row.
        const QStringList sinEnviar = b.store->cambiosSinEnviar();
        QVERIFY2(sinEnviar.size() == 1 &&
                     QRegularExpression(QStringLiteral("^[a-z_]+ [a-z0-9/-]+( \\(.+\\))?$"))
                         .match(sinEnviar[0])
                         .hasMatch(),
                 qPrintable(sinEnviar.join(u'|')));
        QVERIFY(op.muestra(*b.store));

        correr(b.store->cargar());
        b.completarCarga(datosTabla(), guiaTabla());
        QVERIFY(op.muestra(*b.store));

        b.reloj.avanzar(999ms);
        QCOMPARE(b.servidor.pendientesDe(op.llamada), 0);
        b.reloj.avanzar(1ms);
        QCOMPARE(b.servidor.pendientesDe(op.llamada), 1);
        QVERIFY(b.servidor.fallar(op.llamada, ErrorServidor::http(503, {})));
        QCOMPARE(b.store->error(), std::nullopt);
        QVERIFY(op.muestra(*b.store));

        b.servidor.reconectar();
        QCOMPARE(b.servidor.pendientesDe(op.llamada), 1);
        QVERIFY(b.store->sinConexion());
        QVERIFY(b.servidor.completar(op.llamada));
        QVERIFY(!b.store->hayEscrituras());
        QVERIFY(!b.store->sinConexion());
        QCOMPARE(conexion.count(), 2);
        QVERIFY(op.muestra(*b.store));
        QCOMPARE(b.store->error(), std::nullopt);
        while (b.servidor.pendientesDe("cargarSocial") > 0) {
            b.completarCarga(datosTabla(), guiaTabla());
        }
        correr(b.store->cargar());
        b.completarCarga(datosTabla(), guiaTabla());
        QVERIFY(!op.muestra(*b.store));
        QCOMPARE(b.servidor.pendientesDe(op.llamada), 0);
    }

    // A save sends the version it was based on: the loaded one for a known row, none for a new one.
    void guardaSobreLaVersionCargada() {
        Banco b;
        entrarConTodo(b);
        Publicacion a = b.store->datos().publicaciones[0];
        a.titulo = "Uno";
        b.store->editar(a);
        b.reloj.avanzar(600ms);
        QCOMPARE(b.servidor.anterior<Publicacion>("guardar")->titulo, QString("Tarjeta a"));
        a.texto = "Dos";
        b.store->editar(a);
        b.reloj.avanzar(600ms);
        QVERIFY(b.servidor.completar("guardar"));
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").texto, QString("Dos"));
        QCOMPARE(b.servidor.anterior<Publicacion>("guardar")->titulo, QString("Uno"));
        QCOMPARE(b.servidor.anterior<Publicacion>("guardar")->texto, QString());
        QVERIFY(b.servidor.completar("guardar"));

        b.store->crear(tarjeta("n"));
        QCOMPARE(b.servidor.anterior<Publicacion>("guardar"), std::nullopt);
        QVERIFY(b.servidor.completar("guardar"));

        SeccionGuia s = b.store->guia().secciones[0];
        s.titulo = "Voz";
        b.store->guardarSeccion(s);
        QCOMPARE(b.servidor.anterior<SeccionGuia>("guardarSeccion")->titulo, QString("Lo que sabemos"));
        b.store->nuevaSeccion();
        QVERIFY(b.servidor.completar("guardarSeccion"));
        QCOMPARE(b.servidor.anterior<SeccionGuia>("guardarSeccion"), std::nullopt);

        Proyecto p = b.store->datos().proyectos[0];
        p.nombre = "Otro";
        b.store->guardarProyecto(p);
        QCOMPARE(b.servidor.anterior<Proyecto>("guardarProyecto")->nombre, QString("Uno"));
        QVERIFY(b.servidor.completar("guardarProyecto"));
        b.store->crearProyecto("Nuevo", "star", ColorProyecto::rosa);
        QCOMPARE(b.servidor.anterior<Proyecto>("guardarProyecto"), std::nullopt);

        Auditoria au = b.store->guia().auditorias[0];
        au.datos = "Más datos";
        b.store->guardarAuditoria(au);
        QCOMPARE(b.servidor.anterior<Auditoria>("guardarAuditoria")->datos, QString("Seguidores: 10"));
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

    // Quitting: waiting saves go out at once; the flush waits for them at most the limit, and then says
    // what is left unsent.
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
            b.reloj.avanzar(1ms);
            // What is left is named for the person, who decides; the log gets the row and its changed
            // column, never the text, and says the write went out: it may still land.
            QCOMPARE(b.store->sinGuardar(), QStringList{"«Secreto de Ana»"});
            QTest::ignoreMessage(
                QtWarningMsg,
                "Cambio enviado sin respuesta (puede haberse guardado): publicaciones a (titulo)");
            b.store->registrarSinGuardar();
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
