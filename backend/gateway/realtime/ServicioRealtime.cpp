#include "realtime/ServicioRealtime.h"

#include "nucleo/Bitacora.h"
#include "realtime/Enlace.h"
#include "realtime/SocketRealtime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <libpq-fe.h>
#include <poll.h>
#include <vector>

namespace gateway::realtime {

namespace asio = boost::asio;
namespace json = boost::json;

namespace {

// Changes checked together in one database call.
constexpr std::size_t loteMaximo = 4096;
// Subscribers checked per database call, and calls at once.
constexpr std::size_t porcionMinima = 25;
constexpr std::size_t porcionesMaximas = 4;

std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A live joined channel as one batch sees it.
struct Suscripcion {
    std::shared_ptr<SocketRealtime> socket;
    std::string topic;
    std::vector<Enlace> enlaces;
    std::set<std::string> proyectos; // projects it has been shown rows of
    std::size_t grupo = 0;           // its role and claims, among the batch's subscribers
    Molde molde;
    std::vector<SocketRealtime::Saliente> tramas; // what this batch sends it, in order
    std::set<std::string> vistos;                 // projects it is shown rows of in this batch
};

// A subscription that a change concerns, with the ids of its matching bindings ("[1,3]").
struct Destino {
    std::size_t suscripcion;
    std::string ids;
};

} // namespace

ServicioRealtime::ServicioRealtime(Servicios& s)
    : autenticador_(s.autenticador), bd_(s.bd), conninfo_(s.ajustes.bd),
      silencio_(std::stoi(s.ajustes.valor("PELMARO_REALTIME_SILENCIO", "60"))),
      colaMaxima_(std::stoul(s.ajustes.valor("PELMARO_REALTIME_COLA", "1024"))),
      estrand_(asio::make_strand(s.io)), escucha_([this](std::stop_token alto) { escuchar(alto); }) {}

ServicioRealtime::~ServicioRealtime() {
    escucha_.request_stop();
}

void ServicioRealtime::agregar(const std::shared_ptr<SocketRealtime>& socket) {
    std::lock_guard l(cerrojo_);
    sockets_[socket.get()] = socket;
}

void ServicioRealtime::quitar(const SocketRealtime* socket) {
    std::lock_guard l(cerrojo_);
    sockets_.erase(socket);
}

// One connection, LISTENing; reconnects after a second when the database goes away.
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
        }
        while (bien && !alto.stop_requested()) {
            pollfd p{PQsocket(c), POLLIN, 0};
            int n = poll(&p, 1, 250);
            if (n < 0 && errno != EINTR) {
                break;
            }
            if (n > 0 && PQconsumeInput(c) == 0) {
                break;
            }
            while (PGnotify* aviso = PQnotifies(c)) {
                recibido(aviso->extra);
                PQfreemem(aviso);
            }
            if (PQstatus(c) != CONNECTION_OK) {
                break;
            }
        }
        PQfinish(c);
        if (!alto.stop_requested()) {
            Bitacora::error("realtime: lost the change connection; reconnecting");
        }
    }
}

void ServicioRealtime::recibido(std::string carga) {
    asio::post(estrand_, [this, carga = std::move(carga)]() mutable {
        pendientes_.push_back(std::move(carga));
        if (!drenando_) {
            drenando_ = true;
            asio::co_spawn(estrand_, drenar(), asio::detached);
        }
    });
}

// Changes go out in commit order, in batches: one database call checks a whole batch against all
// its subscribers.
asio::awaitable<void> ServicioRealtime::drenar() {
    while (!pendientes_.empty()) {
        std::vector<Cambio> lote;
        while (!pendientes_.empty() && lote.size() < loteMaximo) {
            auto cambio = leerCambio(pendientes_.front());
            pendientes_.pop_front();
            if (cambio) {
                lote.push_back(std::move(*cambio));
            } else {
                Bitacora::error("realtime: unreadable change record");
            }
        }
        try {
            co_await despachar(lote);
        } catch (const std::exception& e) {
            Bitacora::error(std::string("realtime: changes could not be delivered: ") + e.what());
        }
    }
    drenando_ = false;
}

asio::awaitable<json::array> ServicioRealtime::columnas(const Cambio& cambio) {
    auto rel = cambio.relacion();
    if (auto it = columnas_.find(rel); it != columnas_.end()) {
        co_return it->second;
    }
    // Named lambdas throughout: g++ 12 destroys temporaries of a co_await expression twice.
    auto trabajo = [esquema = cambio.esquema, tabla = cambio.tabla](ConexionBd& c) {
        return c.consulta(
            "select a.attname::text, t.typname::text from pg_attribute a join pg_type t on t.oid = "
            "a.atttypid join pg_class r on r.oid = a.attrelid join pg_namespace n on n.oid = "
            "r.relnamespace where n.nspname = $1 and r.relname = $2 and a.attnum > 0 and not "
            "a.attisdropped order by a.attnum",
            {esquema, tabla});
    };
    auto tabla = co_await bd_.usar(std::move(trabajo));
    json::array cols;
    for (const auto& f : tabla.filas) {
        cols.push_back(json::object{{"name", f[0].value_or("")}, {"type", f[1].value_or("")}});
    }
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

asio::awaitable<void> ServicioRealtime::despachar(const std::vector<Cambio>& lote) {
    const std::int64_t t = ahora();
    std::vector<std::shared_ptr<SocketRealtime>> vivos;
    {
        std::lock_guard l(cerrojo_);
        for (auto& [k, w] : sockets_) {
            if (auto s = w.lock()) {
                vivos.push_back(std::move(s));
            }
        }
    }

    // The live channels, copied once under each socket's lock; those with the same role and claims
    // share a check.
    std::vector<Suscripcion> subs;
    std::map<std::string, std::size_t> grupos;
    json::array sujetos;
    for (auto& s : vivos) {
        s->conCanales([&](std::map<std::string, SocketRealtime::Canal>& canales) {
            for (auto& [topic, canal] : canales) {
                if (canal.expira < 0 || (canal.expira > 0 && canal.expira <= t)) {
                    continue;
                }
                auto [it, nuevo] =
                    grupos.try_emplace(canal.identidad.rol + '\n' + canal.identidad.claims, sujetos.size());
                if (nuevo) {
                    sujetos.push_back(
                        json::object{{"rol", canal.identidad.rol}, {"claims", canal.identidad.claims}});
                }
                subs.push_back(Suscripcion{s,
                                           topic,
                                           canal.enlaces,
                                           canal.proyectos,
                                           it->second,
                                           moldeTrama(canal.joinRef, topic, "postgres_changes", s->version()),
                                           {},
                                           {}});
            }
        });
    }

    // Who each change concerns, by binding.
    std::vector<std::vector<Destino>> destinos(lote.size());
    for (std::size_t k = 0; k < lote.size(); ++k) {
        const auto& cambio = lote[k];
        const auto& fila = cambio.fila ? *cambio.fila : cambio.clave;
        for (std::size_t j = 0; j < subs.size(); ++j) {
            std::string ids;
            for (const auto& e : subs[j].enlaces) {
                if (coincide(e, cambio.esquema, cambio.tabla, cambio.tipo, fila)) {
                    ids += (ids.empty() ? "[" : ",") + std::to_string(e.id);
                }
            }
            if (!ids.empty()) {
                destinos[k].push_back(Destino{j, ids + "]"});
            }
        }
    }

    // Rows to check: one entry per table and key however many changes of the batch share it; the
    // row itself comes back only where the change record could not carry it.
    json::array cambios;
    std::vector<std::size_t> entrada(lote.size(), 0);
    std::map<std::string, std::size_t> entradas;
    std::set<std::string> proyectosBorrados;
    for (std::size_t k = 0; k < lote.size(); ++k) {
        if (destinos[k].empty()) {
            continue;
        }
        const auto& cambio = lote[k];
        if (cambio.tipo == "DELETE") {
            if (cambio.proyecto) {
                proyectosBorrados.insert(*cambio.proyecto);
            }
            continue;
        }
        auto [it, nueva] =
            entradas.try_emplace(cambio.relacion() + json::serialize(cambio.clave), cambios.size());
        if (nueva) {
            json::object e{
                {"i", cambios.size()}, {"s", cambio.esquema}, {"t", cambio.tabla}, {"k", cambio.clave}};
            if (cambio.proyecto) {
                e["p"] = *cambio.proyecto;
            }
            cambios.push_back(std::move(e));
        }
        if (!cambio.fila) {
            cambios[it->second].as_object()["f"] = true;
        }
        entrada[k] = it->second;
    }
    if (cambios.empty() && proyectosBorrados.empty()) {
        co_return;
    }
    std::string arreglo = "{";
    for (const auto& p : proyectosBorrados) {
        arreglo += (arreglo.size() > 1 ? "," : "") + p;
    }
    arreglo += "}";
    // Subscribers are checked in slices on several connections at once (at most half the pool, so
    // that requests keep theirs).
    const std::size_t porcion =
        std::max<std::size_t>(porcionMinima, (sujetos.size() + porcionesMaximas - 1) / porcionesMaximas);
    const std::string listaCambios = json::serialize(cambios);
    using Consulta =
        decltype(asio::co_spawn(estrand_, std::declval<asio::awaitable<Tabla>>(), asio::deferred));
    std::vector<Consulta> consultas;
    for (std::size_t desde = 0; desde < sujetos.size(); desde += porcion) {
        json::array parte(sujetos.begin() + desde,
                          sujetos.begin() + std::min(sujetos.size(), desde + porcion));
        Parametros params{listaCambios, arreglo, json::serialize(parte)};
        // One snapshot for the whole check: whether a row still exists and who may read it agree.
        auto trabajo = [params = std::move(params)](ConexionBd& c) {
            c.consulta("begin isolation level repeatable read read only");
            try {
                auto t = c.consulta(
                    "select sujeto, cambio, fila, proyecto::text from privado.cambios_visibles($1::jsonb, "
                    "$2::uuid[], $3::jsonb)",
                    params);
                c.consulta("commit");
                return t;
            } catch (...) {
                try {
                    c.consulta("rollback");
                } catch (...) {
                }
                throw;
            }
        };
        consultas.push_back(asio::co_spawn(estrand_, bd_.usar(std::move(trabajo)), asio::deferred));
    }
    auto grupo = asio::experimental::make_parallel_group(std::move(consultas));
    auto [orden, errores, tablas] =
        co_await grupo.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    for (const auto& e : errores) {
        if (e) {
            std::rethrow_exception(e);
        }
    }

    // Which entries still have their row (per slice: each saw its own snapshot), and what each group
    // may see: entries (with the row when it was asked for), and projects.
    struct Vista {
        std::vector<bool> entradas;
        std::map<std::size_t, json::object> filas;
        std::set<std::string> proyectos;
    };
    std::vector<std::vector<bool>> existe(tablas.size(), std::vector<bool>(cambios.size(), false));
    std::vector<Vista> vistas(sujetos.size(), Vista{std::vector<bool>(cambios.size(), false), {}, {}});
    for (std::size_t parte = 0; parte < tablas.size(); ++parte) {
        for (const auto& f : tablas[parte].filas) {
            const long sujeto = std::stol(f[0].value_or("0"));
            const std::size_t e = f[1] ? std::stoul(*f[1]) : cambios.size();
            if (sujeto < 0) {
                if (e < cambios.size()) {
                    existe[parte][e] = true;
                }
                continue;
            }
            const std::size_t g = parte * porcion + static_cast<std::size_t>(sujeto);
            if (g >= vistas.size()) {
                continue;
            }
            if (e < cambios.size()) {
                vistas[g].entradas[e] = true;
                if (f[2]) {
                    vistas[g].filas[e] = json::parse(*f[2]).as_object();
                }
            } else if (f[3]) {
                vistas[g].proyectos.insert(*f[3]);
            }
        }
    }

    for (std::size_t k = 0; k < lote.size(); ++k) {
        if (destinos[k].empty()) {
            continue;
        }
        const auto& cambio = lote[k];
        const bool borrado = cambio.tipo == "DELETE";
        json::array cols = co_await columnas(cambio);
        json::object datos{{"schema", cambio.esquema},         {"table", cambio.tabla},
                           {"commit_timestamp", cambio.marca}, {"type", cambio.tipo},
                           {"columns", std::move(cols)},       {"errors", nullptr}};
        if (cambio.tipo == "UPDATE") {
            datos["old_record"] = cambio.claveAnterior;
        } else if (borrado) {
            datos["old_record"] = cambio.clave;
        }
        // The data part is serialised once per change (once per group when the row had to be read)
        // and shared by every frame that carries it.
        using Cuerpo = std::shared_ptr<const std::string>;
        Cuerpo comun;
        std::map<std::size_t, Cuerpo> porGrupo;
        auto serializado = [&](std::size_t grupo, const json::object* fila) -> const Cuerpo& {
            auto cuerpo = [&](const json::object* registro) {
                json::object d = datos;
                if (registro) {
                    d["record"] = *registro;
                }
                return std::make_shared<const std::string>(json::serialize(d));
            };
            if (borrado || cambio.fila) {
                if (!comun) {
                    comun = cuerpo(borrado ? nullptr : &*cambio.fila);
                }
                return comun;
            }
            auto [it, nuevo] = porGrupo.try_emplace(grupo);
            if (nuevo) {
                it->second = cuerpo(fila);
            }
            return it->second;
        };
        for (const auto& d : destinos[k]) {
            auto& sub = subs[d.suscripcion];
            const auto& vista = vistas[sub.grupo];
            const json::object* fila = nullptr;
            const bool veProyecto = cambio.proyecto && (sub.proyectos.contains(*cambio.proyecto) ||
                                                        vista.proyectos.contains(*cambio.proyecto));
            bool visible = false;
            if (borrado) {
                visible = veProyecto;
            } else if (vista.entradas[entrada[k]]) {
                if (!cambio.fila) {
                    auto it = vista.filas.find(entrada[k]);
                    fila = it != vista.filas.end() ? &it->second : nullptr;
                }
                visible = cambio.fila || fila;
            } else if (!existe[sub.grupo / porcion][entrada[k]] && cambio.fila) {
                // Removed before it could be checked: shown as its delete is.
                visible = veProyecto;
            }
            if (!visible) {
                continue;
            }
            if (!borrado && cambio.proyecto && sub.proyectos.insert(*cambio.proyecto).second) {
                sub.vistos.insert(*cambio.proyecto);
            }
            sub.tramas.push_back(
                SocketRealtime::Saliente{sub.molde.cabeza + R"({"ids":)" + d.ids + R"(,"data":)",
                                         serializado(sub.grupo, fila), "}" + sub.molde.cola});
        }
    }

    // One hand-over per channel: its frames in commit order, and the projects it now knows of.
    for (auto& sub : subs) {
        if (!sub.vistos.empty()) {
            sub.socket->conCanales([&](auto& canales) {
                if (auto it = canales.find(sub.topic); it != canales.end()) {
                    it->second.proyectos.insert(sub.vistos.begin(), sub.vistos.end());
                }
            });
        }
        if (!sub.tramas.empty()) {
            sub.socket->enviar(std::move(sub.tramas));
        }
    }
}

} // namespace gateway::realtime
