#include "realtime/ServicioRealtime.h"

#include "nucleo/Registro.h"
#include "realtime/Enlace.h"
#include "realtime/SocketRealtime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/json.hpp>

#include <libpq-fe.h>
#include <poll.h>

#include <vector>

namespace gateway::realtime {

namespace asio = boost::asio;
namespace json = boost::json;

namespace {

std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A subscriber's channel that a change concerns.
struct Destino {
    std::weak_ptr<SocketRealtime> socket;
    std::string topic;
    std::string joinRef;
    json::array ids;
    std::size_t grupo = 0;
    bool conoceProyecto = false;
};

} // namespace

ServicioRealtime::ServicioRealtime(Servicios& s)
    : autenticador_(s.autenticador), bd_(s.bd), conninfo_(s.ajustes.bd),
      silencio_(std::stoi(s.ajustes.valor("PELMARO_REALTIME_SILENCIO", "60"))),
      colaMaxima_(std::stoul(s.ajustes.valor("PELMARO_REALTIME_COLA", "1024"))), estrand_(asio::make_strand(s.io)),
      escucha_([this](std::stop_token alto) { escuchar(alto); }) {}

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
            Registro::info("realtime: listening for changes");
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
            Registro::error("realtime: lost the change connection; reconnecting");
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

// Changes go out one at a time, in commit order.
asio::awaitable<void> ServicioRealtime::drenar() {
    while (!pendientes_.empty()) {
        std::string carga = std::move(pendientes_.front());
        pendientes_.pop_front();
        auto cambio = leerCambio(carga);
        if (!cambio) {
            Registro::error("realtime: unreadable change record");
            continue;
        }
        try {
            co_await despachar(*cambio);
        } catch (const std::exception& e) {
            Registro::error(std::string("realtime: a change could not be delivered: ") + e.what());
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
        return c.consulta("select a.attname::text, t.typname::text from pg_attribute a join pg_type t on t.oid = "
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

asio::awaitable<void> ServicioRealtime::despachar(const Cambio& cambio) {
    const bool borrado = cambio.tipo == "DELETE";
    const json::object& filaParaFiltro = cambio.fila ? *cambio.fila : cambio.clave;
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
    std::vector<Destino> destinos;
    std::map<std::string, std::size_t> grupos;
    json::array sujetos;
    for (auto& s : vivos) {
        s->conCanales([&](std::map<std::string, SocketRealtime::Canal>& canales) {
            for (auto& [topic, canal] : canales) {
                if (canal.expira < 0 || (canal.expira > 0 && canal.expira <= t)) {
                    continue;
                }
                json::array ids;
                for (const auto& e : canal.enlaces) {
                    if (coincide(e, cambio.esquema, cambio.tabla, cambio.tipo, filaParaFiltro)) {
                        ids.push_back(e.id);
                    }
                }
                if (ids.empty()) {
                    continue;
                }
                std::string clave = canal.identidad.rol + '\n' + canal.identidad.claims;
                auto [it, nuevo] = grupos.try_emplace(clave, sujetos.size());
                if (nuevo) {
                    sujetos.push_back(json::object{{"rol", canal.identidad.rol}, {"claims", canal.identidad.claims}});
                }
                destinos.push_back(Destino{s, topic, canal.joinRef, std::move(ids), it->second,
                                           cambio.proyecto && canal.proyectos.contains(*cambio.proyecto)});
            }
        });
    }
    if (destinos.empty()) {
        co_return;
    }

    Parametros params{cambio.esquema, cambio.tabla, borrado ? std::nullopt : std::optional(json::serialize(cambio.clave)),
                      borrado ? cambio.proyecto : std::nullopt, json::serialize(sujetos)};
    auto trabajo = [params](ConexionBd& c) {
        return c.consulta("select indice, fila, ve_proyecto from privado.cambio_visible($1, $2, $3::jsonb, "
                          "$4::uuid, $5::jsonb)",
                          params);
    };
    auto tabla = co_await bd_.usar(std::move(trabajo));
    std::vector<std::optional<json::object>> filas(sujetos.size());
    std::vector<bool> veProyecto(sujetos.size(), false);
    for (const auto& f : tabla.filas) {
        std::size_t i = std::stoul(f[0].value_or("0"));
        if (i >= sujetos.size()) {
            continue;
        }
        if (f[1]) {
            filas[i] = json::parse(*f[1]).as_object();
        }
        veProyecto[i] = f[2] && *f[2] == "t";
    }

    json::array cols = co_await columnas(cambio);
    json::object datos{{"schema", cambio.esquema},
                       {"table", cambio.tabla},
                       {"commit_timestamp", cambio.marca},
                       {"type", cambio.tipo},
                       {"columns", std::move(cols)},
                       {"errors", nullptr}};
    if (cambio.tipo == "UPDATE") {
        datos["old_record"] = cambio.claveAnterior;
    } else if (borrado) {
        datos["old_record"] = cambio.clave;
    }

    for (auto& d : destinos) {
        bool visible = borrado ? (veProyecto[d.grupo] || d.conoceProyecto) : filas[d.grupo].has_value();
        if (!visible) {
            continue;
        }
        auto s = d.socket.lock();
        if (!s) {
            continue;
        }
        json::object mensaje = datos;
        if (!borrado) {
            mensaje["record"] = cambio.fila ? *cambio.fila : *filas[d.grupo];
            if (cambio.proyecto) {
                s->conCanales([&](auto& canales) {
                    if (auto it = canales.find(d.topic); it != canales.end()) {
                        it->second.proyectos.insert(*cambio.proyecto);
                    }
                });
            }
        }
        json::object payload{{"ids", std::move(d.ids)}, {"data", std::move(mensaje)}};
        s->enviar(escribirTrama(Trama{d.joinRef, std::nullopt, d.topic, "postgres_changes", std::move(payload)},
                                s->version()));
    }
}

} // namespace gateway::realtime
