#include "rest/ServicioRest.h"

#include "rest/Analizador.h"
#include "rest/Constructor.h"
#include "rest/CuerpoJson.h"

namespace gateway::rest {

namespace asio = boost::asio;

namespace {

// A body of rows at least this large is sent in pieces.
constexpr std::size_t porPartesDesde = 1024 * 1024;

// A refusal found inside the transaction; throwing it rolls the transaction back.
struct Rechazo {
    ErrorRest error;
};

ErrorRest noUnaFila(std::int64_t filas) {
    return ErrorRest{http::status::not_acceptable,
                     "PGRST116",
                     "Cannot coerce the result to a single JSON object",
                     "The result contains " + std::to_string(filas) + " rows",
                     {}};
}

bool nombreDesconocido(const ErrorRest& e) {
    return e.codigo == sqlstate::sinRelacion || e.codigo == sqlstate::sinColumna ||
           e.codigo == codigo::sinFuncion;
}

// The reply's object form, and whether it carries rows (reads and calls always; writes when asked).
bool unObjeto(const Plan& plan) {
    return std::visit(
        [](const auto& p) {
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, Llamada>) {
                return p.unObjeto;
            } else {
                return p.filas.unObjeto;
            }
        },
        plan);
}

bool devuelveFilas(const Plan& plan) {
    return std::visit(
        [](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, Lectura> || std::is_same_v<T, Llamada>) {
                return true;
            } else {
                return p.devolverFilas;
            }
        },
        plan);
}

std::int64_t numero(const ResultadoBd& r, int columna) {
    return r.nulo(0, columna) ? -1 : std::stoll(std::string(r.valor(0, columna)));
}

// Rows read or written: the rows themselves, or the count in the one row of the older form.
std::int64_t filasDe(const Sentencia& s, const ResultadoBd& r) {
    if (s.filas) {
        return r.filas();
    }
    if (r.filas() < 1 || r.columnas() < 3) {
        throw std::out_of_range("a statement's answer without its row");
    }
    return numero(r, 1);
}

std::string rango(const Filas& plan, std::int64_t filas, std::int64_t total) {
    const std::string t = total >= 0 ? std::to_string(total) : "*";
    if (filas <= 0) {
        return "*/" + t;
    }
    const auto desde = plan.desplazamiento.value_or(0);
    return std::to_string(desde) + "-" + std::to_string(desde + filas - 1) + "/" + t;
}

// The reply of each operation from its body and counts.
struct Respondedor {
    std::optional<std::string> cuerpo;
    std::int64_t filas = 0;
    std::int64_t total = -1;

    static std::string_view tipo(bool unObjeto) {
        return unObjeto ? std::string_view("application/vnd.pgrst.object+json; charset=utf-8")
                        : std::string_view("application/json; charset=utf-8");
    }

    Respuesta operator()(const Lectura& p) {
        Respuesta r =
            respuestaJson(http::status::ok, std::move(cuerpo).value_or("[]"), tipo(p.filas.unObjeto));
        r.set(http::field::content_range, rango(p.filas, filas, total));
        return r;
    }

    Respuesta operator()(const Llamada& p) {
        if (!cuerpo) {
            return Respuesta{http::status::no_content, 11};
        }
        return respuestaJson(http::status::ok, std::move(*cuerpo), tipo(p.unObjeto));
    }

    Respuesta operator()(const Insercion& p) {
        return escritura(p.filas, p.devolverFilas, http::status::created);
    }
    Respuesta operator()(const Actualizacion& p) {
        return escritura(p.filas, p.devolverFilas, cambio(p.devolverFilas));
    }
    Respuesta operator()(const Borrado& p) {
        return escritura(p.filas, p.devolverFilas, cambio(p.devolverFilas));
    }

private:
    static http::status cambio(bool devolverFilas) {
        return devolverFilas ? http::status::ok : http::status::no_content;
    }

    Respuesta escritura(const Filas& p, bool devolverFilas, http::status estado) {
        Respuesta r = devolverFilas
                          ? respuestaJson(estado, std::move(cuerpo).value_or("[]"), tipo(p.unObjeto))
                          : Respuesta{estado, 11};
        r.set(http::field::content_range, rango(p, filas, -1));
        return r;
    }
};

} // namespace

ServicioRest::ServicioRest(PoolBd& bd) : bd_(bd) {}

asio::awaitable<std::shared_ptr<const Catalogo>> ServicioRest::catalogo(std::chrono::seconds vigencia) {
    {
        std::lock_guard bloqueo(cerrojo_);
        if (catalogo_ && std::chrono::steady_clock::now() - cargado_ < vigencia) {
            co_return catalogo_;
        }
    }
    // docs/corrutinas.md, rule 2: no temporaries inside a co_await expression.
    auto cargar = [](ConexionBd& c) { return std::make_shared<const Catalogo>(Catalogo::cargar(c)); };
    auto nuevo = co_await bd_.usar(std::move(cargar));
    std::lock_guard bloqueo(cerrojo_);
    catalogo_ = nuevo;
    cargado_ = std::chrono::steady_clock::now();
    co_return nuevo;
}

asio::awaitable<Respuesta> ServicioRest::atender(Peticion& p) {
    const EntradaRest entrada{
        p.http.method(), p.ruta, p.consulta, cabecera(p.http, "accept"), cabecera(p.http, "prefer"),
        p.http.body()};
    auto analizado = analizar(entrada);
    if (auto* err = std::get_if<ErrorRest>(&analizado)) {
        co_return err->respuesta();
    }
    const Plan& plan = std::get<Plan>(analizado);

    auto cat = co_await catalogo(std::chrono::seconds(60));
    auto construido = construir(plan, *cat);
    if (auto* err = std::get_if<ErrorRest>(&construido); err && nombreDesconocido(*err)) {
        // A name may be new since the last load: look again, at most once a second.
        cat = co_await catalogo(std::chrono::seconds(1));
        construido = construir(plan, *cat);
    }
    if (auto* err = std::get_if<ErrorRest>(&construido)) {
        co_return err->respuesta();
    }
    const Sentencia& sentencia = std::get<Sentencia>(construido);

    const ContextoBd ctx{p.identidad.rol, p.identidad.claims, std::string(p.http.method_string()),
                         "/rest/v1" + std::string(p.ruta), cabecerasJson(p.http)};
    const bool compruebaUna = unObjeto(plan) && devuelveFilas(plan);
    ResultadoBd resultado;
    try {
        if (std::holds_alternative<Lectura>(plan) || !compruebaUna) {
            resultado = co_await bd_.leer(ctx, sentencia.sql, sentencia.parametros);
        } else {
            // A write that must touch exactly one row is undone when it did not: its own transaction,
            // held open until the count is known.
            auto trabajo = [&](ConexionBd& c) {
                return c.transaccion(ctx, [&](ConexionBd& t) {
                    ResultadoBd r = t.resultadoDe(sentencia.sql, sentencia.parametros);
                    if (filasDe(sentencia, r) != 1) {
                        throw Rechazo{noUnaFila(filasDe(sentencia, r))};
                    }
                    return r;
                });
            };
            resultado = co_await bd_.usar(std::move(trabajo));
        }
    } catch (const Rechazo& r) {
        co_return r.error.respuesta();
    } catch (const ErrorBd& e) {
        // The schema changed under the cached catalogue: load it afresh on the next request.
        if (ErrorBd::esquemaCambiado(e.sqlstate)) {
            std::lock_guard bloqueo(cerrojo_);
            catalogo_.reset();
        }
        throw;
    }
    const std::int64_t filas = filasDe(sentencia, resultado);
    if (compruebaUna && filas != 1) {
        co_return noUnaFila(filas).respuesta();
    }
    Respondedor respondedor{std::nullopt, filas, -1};
    if (sentencia.filas) {
        EscritorFilas escritor(resultado, sentencia.claves, unObjeto(plan));
        if (escritor.aproximado() < porPartesDesde) {
            respondedor.cuerpo = escritor.entero();
        } else {
            // Sent as it is written: its first rows are on their way, and being read, while the last are
            // still being written. The rows go with it (`escritor` is done with).
            p.porPartes =
                std::make_unique<CuerpoFilas>(std::move(resultado), sentencia.claves, unObjeto(plan));
            respondedor.cuerpo = std::string();
        }
    } else {
        respondedor.cuerpo = resultado.texto(0, 0);
        respondedor.total = numero(resultado, 2);
    }
    resultado = {}; // free the rows before the reply is sent
    co_return std::visit(respondedor, plan);
}

} // namespace gateway::rest
