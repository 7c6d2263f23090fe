#include "realtime/ServicioRealtime.h"

#include "nucleo/Bitacora.h"
#include "realtime/Enlace.h"
#include "realtime/SocketRealtime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <libpq-fe.h>
#include <malloc.h>
#include <poll.h>
#include <vector>

namespace gateway::realtime {

namespace asio = boost::asio;
namespace json = boost::json;

namespace {

// Changes checked together in one database call.
constexpr std::size_t loteMaximo = 4096;
// Subscribers checked per database call at least. A call costs about as much again as checking 25
// subscribers whatever it checks (its transaction, whether the batch's rows and projects still exist):
// slices of 25 over the whole pool spent a quarter more of the database's time on a batch than slices of
// 50, and delivered no sooner.
constexpr std::size_t porcionMinima = 50;

// A database call started on the dispatch strand, to be awaited in a parallel group.
using Consulta = decltype(asio::co_spawn(std::declval<asio::strand<asio::io_context::executor_type>&>(),
                                         std::declval<asio::awaitable<Tabla>>(), asio::deferred));

// The columns of tables as each change describes its table's, name and type in the table's order: the
// start of the read, to be followed by which tables.
const std::string leerColumnas =
    "select n.nspname::text, r.relname::text, a.attname::text, t.typname::text from pg_attribute a join "
    "pg_type t on t.oid = a.atttypid join pg_class r on r.oid = a.attrelid join pg_namespace n on n.oid = "
    "r.relnamespace where a.attnum > 0 and not a.attisdropped and ";

// Rows of that read, by "schema"."table".
std::map<std::string, json::array> columnasPorTabla(const Tabla& t) {
    std::map<std::string, json::array> r;
    for (const auto& f : t.filas) {
        const Cambio deTabla{f[0].value_or(""), f[1].value_or(""), {}, {}, {}, {}, {}, {}};
        r[deTabla.relacion()].push_back(
            json::object{{"name", f[2].value_or("")}, {"type", f[3].value_or("")}});
    }
    return r;
}

std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

ServicioRealtime::ServicioRealtime(Servicios& s)
    : autenticador_(s.autenticador), bd_(s.bd), conninfo_(s.ajustes.bd),
      silencio_(std::stoi(s.ajustes.valor("PELMARO_REALTIME_SILENCIO", "60"))),
      colaMaxima_(std::stoul(s.ajustes.valor("PELMARO_REALTIME_COLA", "1024"))),
      canalesPorSocket_(std::stoul(s.ajustes.valor("PELMARO_REALTIME_CANALES", "100"))),
      enlacesPorCanal_(std::stoul(s.ajustes.valor("PELMARO_REALTIME_ENLACES", "32"))),
      canalesPorPersona_(std::stoul(s.ajustes.valor("PELMARO_REALTIME_CANALES_PERSONA", "500"))),
      porcionesMaximas_(std::max<std::size_t>(1, s.ajustes.conexionesBd)),
      trabajoDespacho_(asio::make_work_guard(despacho_)), estrand_(asio::make_strand(despacho_)),
      hiloDespacho_([this] { despacho_.run(); }), escucha_([this](std::stop_token alto) { escuchar(alto); }) {
}

// The listener is stopped and joined first, so that nothing reaches the dispatch once it stops.
ServicioRealtime::~ServicioRealtime() {
    parar();
}

void ServicioRealtime::parar() {
    escucha_ = {};
    despacho_.stop();
    if (hiloDespacho_.joinable()) {
        hiloDespacho_.join();
    }
}

void ServicioRealtime::agregar(const std::shared_ptr<SocketRealtime>& socket) {
    std::lock_guard l(cerrojo_);
    sockets_[socket.get()] = socket;
}

void ServicioRealtime::quitar(const SocketRealtime* socket) {
    std::lock_guard l(cerrojo_);
    sockets_.erase(socket);
}

bool ServicioRealtime::reservarCanal(const std::string& usuario) {
    if (usuario.empty()) {
        return true;
    }
    std::lock_guard l(cerrojo_);
    auto& n = canalesDe_[usuario];
    if (n >= canalesPorPersona_) {
        return false;
    }
    ++n;
    return true;
}

void ServicioRealtime::liberarCanales(const std::string& usuario, std::size_t cuantos) {
    if (usuario.empty() || cuantos == 0) {
        return;
    }
    std::lock_guard l(cerrojo_);
    if (auto it = canalesDe_.find(usuario); it != canalesDe_.end()) {
        it->second -= std::min(it->second, cuantos);
        if (it->second == 0) {
            canalesDe_.erase(it);
        }
    }
}

// The allocator keeps freed memory for reuse; what closed sockets' channels held goes back to the
// system two seconds after a close (once a closed socket's watcher has let go of it too), once
// for all the closes of those seconds.
void ServicioRealtime::socketCerrado() {
    asio::post(estrand_, [this] {
        if (devolucion_) {
            return;
        }
        devolucion_ = std::make_unique<asio::steady_timer>(estrand_, std::chrono::seconds(2));
        devolucion_->async_wait([this](const boost::system::error_code& ec) {
            devolucion_.reset();
            if (!ec) {
                malloc_trim(0);
            }
        });
    });
}

// One connection, LISTENing; reconnects after a second when the database goes away. What was
// committed while nobody listened is never notified: each time listening starts, every channel that
// follows changes is told so, after the changes received before, and its client loads afresh.
void ServicioRealtime::escuchar(std::stop_token alto) {
    while (!alto.stop_requested()) {
        PGconn* c = PQconnectdb(conninfo_.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            PQfinish(c);
            for (int i = 0; i < 10 && !alto.stop_requested(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        PGresult* r = PQexec(c, "listen pelmaro_cambios");
        bool bien = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (bien) {
            Bitacora::info("realtime: listening for changes");
            reabrir_ = false;
            recibido(std::nullopt);
        }
        while (bien && !alto.stop_requested() && !reabrir_) {
            pollfd p{PQsocket(c), POLLIN, 0};
            int n = poll(&p, 1, 250);
            if (n < 0 && errno != EINTR) {
                break;
            }
            if (n > 0 && PQconsumeInput(c) == 0) {
                break;
            }
            while (PGnotify* aviso = PQnotifies(c)) {
                recibido(std::string(aviso->extra));
                PQfreemem(aviso);
            }
            if (PQstatus(c) != CONNECTION_OK) {
                break;
            }
        }
        PQfinish(c);
        if (!alto.stop_requested() && !reabrir_) {
            Bitacora::error("realtime: lost the change connection; reconnecting");
        }
    }
}

void ServicioRealtime::recibido(std::optional<std::string> carga) {
    asio::post(estrand_, [this, carga = std::move(carga)]() mutable {
        pendientes_.push_back(std::move(carga));
        if (!drenando_) {
            drenando_ = true;
            asio::co_spawn(estrand_, drenar(), asio::detached);
        }
    });
}

void ServicioRealtime::descartarCanales() {
    std::lock_guard l(cerrojo_);
    for (auto& [k, w] : sockets_) {
        if (auto s = w.lock()) {
            s->descartarCanales();
        }
    }
}

// Changes go out in commit order, in batches: one database call checks a whole batch against all
// its subscribers. While one batch is composed and handed over, the next is already being checked.
asio::awaitable<void> ServicioRealtime::drenar() {
    std::optional<Etapa> comprobada;
    for (;;) {
        auto siguiente = tomar();
        if (siguiente && comprobada) {
            auto comprobacion = asio::co_spawn(estrand_, comprobarEtapa(*siguiente), asio::deferred);
            auto entrega = asio::co_spawn(estrand_, entregar(*comprobada), asio::deferred);
            auto grupo = asio::experimental::make_parallel_group(std::move(comprobacion), std::move(entrega));
            co_await grupo.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
        } else if (comprobada) {
            co_await entregar(*comprobada);
        } else if (siguiente) {
            co_await comprobarEtapa(*siguiente);
        } else if (!pendientes_.empty()) {
            // Listening again, and every batch before has gone out.
            pendientes_.pop_front();
            descartarCanales();
            co_await preparar();
        } else {
            break;
        }
        comprobada = std::move(siguiente);
    }
    drenando_ = false;
}

// The next batch, up to where listening started again, with the channels there are now.
std::optional<ServicioRealtime::Etapa> ServicioRealtime::tomar() {
    if (pendientes_.empty() || !pendientes_.front()) {
        return std::nullopt;
    }
    Etapa etapa;
    while (!pendientes_.empty() && pendientes_.front() && etapa.lote.size() < loteMaximo) {
        auto cambio = leerCambio(*pendientes_.front());
        pendientes_.pop_front();
        if (cambio) {
            etapa.lote.push_back(std::move(*cambio));
        } else {
            Bitacora::error("realtime: unreadable change record");
        }
    }
    etapa.subs = instantanea(ahora());
    etapa.plan = planear(etapa.lote, etapa.subs);
    return etapa;
}

asio::awaitable<void> ServicioRealtime::comprobarEtapa(Etapa& etapa) {
    if (etapa.plan.vacio()) {
        co_return;
    }
    try {
        etapa.comprobacion = co_await comprobar(etapa.lote, etapa.plan);
    } catch (const std::exception& e) {
        Bitacora::error(std::string("realtime: changes could not be delivered: ") + e.what());
        etapa.fallida = true;
        reabrir_ = true;
    }
}

// One hand-over per channel: its frames in commit order, and the projects it now knows of. The
// batch before may have changed what a channel was shown since its snapshot: that is read again.
asio::awaitable<void> ServicioRealtime::entregar(Etapa& etapa) {
    if (etapa.fallida || etapa.plan.vacio()) {
        co_return;
    }
    for (auto& sub : etapa.subs) {
        sub.socket->conCanales([&](auto& canales) {
            if (auto it = canales.find(sub.topic); it != canales.end()) {
                sub.proyectos = it->second.proyectos;
            }
        });
    }
    componerTramas(etapa.lote, etapa.plan, etapa.comprobacion, etapa.subs);
    for (auto& sub : etapa.subs) {
        if (!sub.vistos.empty() || !sub.olvidados.empty()) {
            sub.socket->conCanales([&](auto& canales) {
                if (auto it = canales.find(sub.topic); it != canales.end()) {
                    it->second.proyectos.insert(sub.vistos.begin(), sub.vistos.end());
                    for (const auto& p : sub.olvidados) {
                        it->second.proyectos.erase(p);
                    }
                }
            });
        }
        if (!sub.tramas.empty()) {
            sub.socket->enviar(std::move(sub.tramas));
        }
    }
}

// A check on a connection that has not made one yet costs far more than the next: the server process
// loads its catalogue caches and plans each read. Every connection of the pool makes one check on no rows
// as soon as listening starts, so that the first changes after a start or a reconnect do not wait for
// that; and the columns of every table with change records are read afresh, which the first change of
// each table would otherwise wait for. Best effort: a failure here only leaves the first real check slower.
asio::awaitable<void> ServicioRealtime::preparar() {
    std::vector<Consulta> llamadas;
    for (std::size_t i = 0; i < porcionesMaximas_; ++i) {
        auto trabajo = [](ConexionBd& c) {
            return c.consultaInstantanea(
                "select count(*)::text from privado.cambios_visibles((select jsonb_agg(jsonb_build_object("
                "'i', 0, 's', 'public', 't', c.relname, 'k', '{}'::jsonb)) from pg_class c join pg_trigger g "
                "on g.tgrelid = c.oid and g.tgname = 'A_cambios'), '{}', "
                "'[{\"rol\": \"authenticated\", \"claims\": \"{}\"}]')",
                {});
        };
        llamadas.push_back(asio::co_spawn(estrand_, bd_.usar(std::move(trabajo)), asio::deferred));
    }
    auto deTodas = [](ConexionBd& c) {
        return c.consulta(leerColumnas +
                              "exists (select 1 from pg_trigger g where g.tgrelid = r.oid and g.tgname = "
                              "'A_cambios') order by r.oid, a.attnum",
                          {});
    };
    llamadas.push_back(asio::co_spawn(estrand_, bd_.usar(std::move(deTodas)), asio::deferred));
    auto grupo = asio::experimental::make_parallel_group(std::move(llamadas));
    auto [orden, errores, tablas] =
        co_await grupo.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    if (errores.back()) {
        co_return;
    }
    columnas_ = columnasPorTabla(tablas.back());
}

asio::awaitable<json::array> ServicioRealtime::columnas(const Cambio& cambio) {
    auto rel = cambio.relacion();
    if (auto it = columnas_.find(rel); it != columnas_.end()) {
        co_return it->second;
    }
    // Named lambdas throughout (docs/corrutinas.md, rule 2: no temporaries inside a co_await expression).
    auto trabajo = [esquema = cambio.esquema, tabla = cambio.tabla](ConexionBd& c) {
        return c.consulta(leerColumnas + "n.nspname = $1 and r.relname = $2 order by a.attnum",
                          {esquema, tabla});
    };
    auto tabla = co_await bd_.usar(std::move(trabajo));
    auto cols = columnasPorTabla(tabla)[rel];
    columnas_[rel] = cols;
    co_return cols;
}

asio::awaitable<std::set<std::string>> ServicioRealtime::proyectosVisibles(const Identidad& identidad) {
    ContextoBd ctx{identidad.rol, identidad.claims, "GET", "/realtime/v1/websocket"};
    std::string sql = "select id::text from public.proyectos";
    Parametros ninguno;
    auto tabla = co_await bd_.ejecutar(std::move(ctx), std::move(sql), std::move(ninguno));
    std::set<std::string> ids;
    for (const auto& f : tabla.filas) {
        if (f[0]) {
            ids.insert(*f[0]);
        }
    }
    co_return ids;
}

// The live channels, copied once under each socket's lock.
std::vector<Suscripcion> ServicioRealtime::instantanea(std::int64_t t) {
    std::vector<std::shared_ptr<SocketRealtime>> vivos;
    {
        std::lock_guard l(cerrojo_);
        for (auto& [k, w] : sockets_) {
            if (auto s = w.lock()) {
                vivos.push_back(std::move(s));
            }
        }
    }
    std::vector<Suscripcion> subs;
    for (auto& s : vivos) {
        s->conCanales([&](std::map<std::string, SocketRealtime::Canal>& canales) {
            for (auto& [topic, canal] : canales) {
                // A channel whose token has just expired gets nothing more: its socket's watch closes it
                // within a second, telling its client, which joins again and loads what it missed.
                if (!canal.enlaces || canal.enlaces->empty() || (canal.expira > 0 && canal.expira <= t)) {
                    continue;
                }
                subs.push_back(Suscripcion{s,
                                           topic,
                                           canal.enlaces,
                                           canal.identidad,
                                           canal.proyectos,
                                           moldeTrama(canal.joinRef, topic, "postgres_changes", s->version()),
                                           {},
                                           {},
                                           {}});
            }
        });
    }
    return subs;
}

// Subscribers are checked in slices over the whole pool at once (one batch is checked at a time);
// each slice sees one snapshot, in which whether a row still exists and who may read it agree.
asio::awaitable<Comprobacion> ServicioRealtime::comprobar(const std::vector<Cambio>& lote,
                                                          const PlanDespacho& plan) {
    Comprobacion r;
    for (std::size_t k = 0; k < lote.size(); ++k) {
        if (!plan.cambios[k].destinos.empty() && !r.columnas.contains(lote[k].relacion())) {
            r.columnas[lote[k].relacion()] = co_await columnas(lote[k]);
        }
    }
    const auto& sujetos = plan.sujetos;
    const std::size_t porcion =
        std::max<std::size_t>(porcionMinima, (sujetos.size() + porcionesMaximas_ - 1) / porcionesMaximas_);
    std::string arreglo = "{";
    for (const auto& p : plan.proyectosBorrados) {
        arreglo += (arreglo.size() > 1 ? "," : "") + p;
    }
    arreglo += "}";
    const std::string listaCambios = json::serialize(plan.entradas);
    std::vector<Consulta> consultas;
    for (std::size_t desde = 0; desde < sujetos.size(); desde += porcion) {
        json::array parte;
        for (std::size_t g = desde; g < std::min(sujetos.size(), desde + porcion); ++g) {
            parte.push_back(json::object{{"rol", sujetos[g].rol}, {"claims", sujetos[g].claims}});
        }
        Parametros params{listaCambios, arreglo, json::serialize(parte)};
        auto trabajo = [params = std::move(params)](ConexionBd& c) {
            return c.consultaInstantanea(
                "select sujeto, cambio, fila, proyecto::text from privado.cambios_visibles($1::jsonb, "
                "$2::uuid[], $3::jsonb)",
                params);
        };
        consultas.push_back(asio::co_spawn(estrand_, bd_.usar(std::move(trabajo)), asio::deferred));
    }
    auto grupo = asio::experimental::make_parallel_group(std::move(consultas));
    auto [orden, errores, tablas] =
        co_await grupo.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);

    const std::size_t n = plan.entradas.size();
    r.existencias.assign(tablas.size(), Existencia{std::vector<bool>(n, false), {}});
    r.sujetos.resize(sujetos.size());
    for (std::size_t g = 0; g < sujetos.size(); ++g) {
        r.sujetos[g] = VistaSujeto{Vista{false, std::vector<bool>(n, false), {}, {}}, g / porcion};
    }
    for (std::size_t parte = 0; parte < tablas.size(); ++parte) {
        // A slice whose call failed as a whole: its subjects get nothing this time, the others
        // theirs.
        if (errores[parte]) {
            try {
                std::rethrow_exception(errores[parte]);
            } catch (const std::exception& e) {
                Bitacora::error(std::string("realtime: changes could not be checked: ") + e.what());
            }
            for (std::size_t g = parte * porcion; g < std::min(sujetos.size(), (parte + 1) * porcion); ++g) {
                r.sujetos[g].vista.fallida = true;
            }
            reabrir_ = true;
            continue;
        }
        auto& existe = r.existencias[parte];
        for (const auto& f : tablas[parte].filas) {
            const long sujeto = std::stol(f[0].value_or("0"));
            const long e = f[1] ? std::stol(*f[1]) : -2;
            if (sujeto == -1) {
                if (e >= 0 && static_cast<std::size_t>(e) < n) {
                    existe.entradas[static_cast<std::size_t>(e)] = true;
                }
                continue;
            }
            if (sujeto == -2) {
                if (f[3]) {
                    existe.proyectos.insert(*f[3]);
                }
                continue;
            }
            const std::size_t g = parte * porcion + static_cast<std::size_t>(sujeto);
            if (sujeto < 0 || g >= r.sujetos.size()) {
                continue;
            }
            auto& vista = r.sujetos[g].vista;
            if (e == -1) {
                vista.fallida = true;
            } else if (e >= 0 && static_cast<std::size_t>(e) < n) {
                vista.entradas[static_cast<std::size_t>(e)] = true;
                if (f[2]) {
                    vista.filas[static_cast<std::size_t>(e)] = json::parse(*f[2]).as_object();
                }
            } else if (f[3]) {
                vista.proyectos.insert(*f[3]);
            }
        }
    }
    co_return r;
}

} // namespace gateway::realtime
