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

// Changes checked together in one database call.
constexpr std::size_t loteMaximo = 256;

std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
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
                Registro::error("realtime: unreadable change record");
            }
        }
        try {
            co_await despachar(lote);
        } catch (const std::exception& e) {
            Registro::error(std::string("realtime: changes could not be delivered: ") + e.what());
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

    // Who each change concerns, by binding; subscribers with the same role and claims share a check.
    std::vector<std::vector<Destino>> destinos(lote.size());
    std::map<std::string, std::size_t> grupos;
    json::array sujetos;
    for (auto& s : vivos) {
        s->conCanales([&](std::map<std::string, SocketRealtime::Canal>& canales) {
            for (auto& [topic, canal] : canales) {
                if (canal.expira < 0 || (canal.expira > 0 && canal.expira <= t)) {
                    continue;
                }
                for (std::size_t k = 0; k < lote.size(); ++k) {
                    const auto& cambio = lote[k];
                    json::array ids;
                    for (const auto& e : canal.enlaces) {
                        if (coincide(e, cambio.esquema, cambio.tabla, cambio.tipo,
                                     cambio.fila ? *cambio.fila : cambio.clave)) {
                            ids.push_back(e.id);
                        }
                    }
                    if (ids.empty()) {
                        continue;
                    }
                    std::string clave = canal.identidad.rol + '\n' + canal.identidad.claims;
                    auto [it, nuevo] = grupos.try_emplace(clave, sujetos.size());
                    if (nuevo) {
                        sujetos.push_back(
                            json::object{{"rol", canal.identidad.rol}, {"claims", canal.identidad.claims}});
                    }
                    destinos[k].push_back(
                        Destino{s, topic, canal.joinRef, std::move(ids), it->second,
                                cambio.proyecto && canal.proyectos.contains(*cambio.proyecto)});
                }
            }
        });
    }
    if (sujetos.empty()) {
        co_return;
    }

    json::array cambios;
    std::set<std::string> proyectosBorrados;
    for (std::size_t k = 0; k < lote.size(); ++k) {
        if (destinos[k].empty()) {
            continue;
        }
        if (lote[k].tipo == "DELETE") {
            if (lote[k].proyecto) {
                proyectosBorrados.insert(*lote[k].proyecto);
            }
        } else {
            cambios.push_back(
                json::object{{"i", k}, {"s", lote[k].esquema}, {"t", lote[k].tabla}, {"k", lote[k].clave}});
        }
    }
    std::string arreglo = "{";
    for (const auto& p : proyectosBorrados) {
        arreglo += (arreglo.size() > 1 ? "," : "") + p;
    }
    arreglo += "}";
    Parametros params{json::serialize(cambios), arreglo, json::serialize(sujetos)};
    auto trabajo = [params](ConexionBd& c) {
        return c.consulta(
            "select sujeto, cambio, fila, proyecto::text from privado.cambios_visibles($1::jsonb, "
            "$2::uuid[], $3::jsonb)",
            params);
    };
    auto tabla = co_await bd_.usar(std::move(trabajo));
    // What each subscriber group may see: rows by change index, and the projects of deletes.
    std::vector<std::map<std::size_t, json::object>> filas(sujetos.size());
    std::vector<std::set<std::string>> proyectosVistos(sujetos.size());
    for (const auto& f : tabla.filas) {
        std::size_t g = std::stoul(f[0].value_or("0"));
        if (g >= sujetos.size()) {
            continue;
        }
        if (f[1] && f[2]) {
            filas[g][std::stoul(*f[1])] = json::parse(*f[2]).as_object();
        } else if (f[3]) {
            proyectosVistos[g].insert(*f[3]);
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
        // The data part is serialised once per change (once per group when the row had to be read).
        std::optional<std::string> comun;
        std::map<std::size_t, std::string> porGrupo;
        auto serializado = [&](std::size_t grupo, const json::object* fila) -> const std::string& {
            if (borrado || cambio.fila) {
                if (!comun) {
                    json::object d = datos;
                    if (!borrado) {
                        d["record"] = *cambio.fila;
                    }
                    comun = json::serialize(d);
                }
                return *comun;
            }
            auto [it, nuevo] = porGrupo.try_emplace(grupo);
            if (nuevo) {
                json::object d = datos;
                d["record"] = *fila;
                it->second = json::serialize(d);
            }
            return it->second;
        };
        for (auto& d : destinos[k]) {
            auto fila = filas[d.grupo].find(k);
            bool visible = borrado
                               ? (d.conoceProyecto ||
                                  (cambio.proyecto && proyectosVistos[d.grupo].contains(*cambio.proyecto)))
                               : fila != filas[d.grupo].end();
            auto s = d.socket.lock();
            if (!visible || !s) {
                continue;
            }
            if (!borrado && cambio.proyecto) {
                s->conCanales([&](auto& canales) {
                    if (auto it = canales.find(d.topic); it != canales.end()) {
                        it->second.proyectos.insert(*cambio.proyecto);
                    }
                });
            }
            std::string payload = R"({"ids":)" + json::serialize(d.ids) + R"(,"data":)" +
                                  serializado(d.grupo, borrado ? nullptr : &fila->second) + "}";
            s->enviar(escribirTrama(d.joinRef, d.topic, "postgres_changes", payload, s->version()));
        }
    }
}

} // namespace gateway::realtime
