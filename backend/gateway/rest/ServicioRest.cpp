#include "rest/ServicioRest.h"

#include "rest/Analizador.h"
#include "rest/Constructor.h"
#include "rest/CuerpoJson.h"
#include "rest/registro.h"

namespace gateway::rest {

namespace asio = boost::asio;

namespace {

constexpr std::string_view tipoObjeto = "application/vnd.pgrst.object+json; charset=utf-8";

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
    return e.codigo == "42P01" || e.codigo == "42703" || e.codigo == "PGRST202";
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

std::string rango(const Plan& plan, std::int64_t filas, std::int64_t total) {
    const std::string t = total >= 0 ? std::to_string(total) : "*";
    if (filas <= 0) {
        return "*/" + t;
    }
    const auto desde = plan.desplazamiento.value_or(0);
    return std::to_string(desde) + "-" + std::to_string(desde + filas - 1) + "/" + t;
}

} // namespace

ServicioRest::ServicioRest(PoolBd& bd) : bd_(bd) {}

asio::awaitable<std::shared_ptr<const Catalogo>> ServicioRest::catalogo(std::chrono::seconds vigencia) {
    {
        std::lock_guard bloqueo(cerrojo_);
        if (catalogo_ && std::chrono::steady_clock::now() - cargado_ < vigencia) {
            co_return catalogo_;
        }
    }
    // Lambdas stay named, out of the co_await expression: g++ 12 destroys such temporaries twice.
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
                         "/rest/v1" + std::string(p.ruta)};
    const bool compruebaUna = plan.unObjeto && plan.devolverFilas;
    ResultadoBd resultado;
    try {
        if (plan.operacion == Operacion::Leer || !compruebaUna) {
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
        if (e.sqlstate == "42P01" || e.sqlstate == "42703" || e.sqlstate == "42883") {
            std::lock_guard bloqueo(cerrojo_);
            catalogo_.reset();
        }
        throw;
    }
    const std::int64_t filas = filasDe(sentencia, resultado);
    if (compruebaUna && filas != 1) {
        co_return noUnaFila(filas).respuesta();
    }
    std::optional<std::string> cuerpo;
    std::int64_t total = -1;
    if (sentencia.filas) {
        cuerpo = cuerpoJson(resultado, sentencia.claves, plan.unObjeto);
    } else {
        cuerpo = resultado.texto(0, 0);
        total = numero(resultado, 2);
    }
    resultado = {}; // free the rows before the reply is sent
    const std::string_view tipo =
        plan.unObjeto ? tipoObjeto : std::string_view("application/json; charset=utf-8");

    Respuesta r;
    switch (plan.operacion) {
    case Operacion::Leer:
        r = respuestaJson(http::status::ok, std::move(cuerpo).value_or("[]"), tipo);
        r.set(http::field::content_range, rango(plan, filas, total));
        break;
    case Operacion::Llamar:
        if (!cuerpo) {
            r = Respuesta{http::status::no_content, 11};
        } else {
            r = respuestaJson(http::status::ok, std::move(*cuerpo), tipo);
        }
        break;
    case Operacion::Insertar:
    case Operacion::Actualizar:
    case Operacion::Borrar: {
        const auto estado = plan.operacion == Operacion::Insertar ? http::status::created
                            : plan.devolverFilas                  ? http::status::ok
                                                                  : http::status::no_content;
        if (plan.devolverFilas) {
            r = respuestaJson(estado, std::move(cuerpo).value_or("[]"), tipo);
        } else {
            r = Respuesta{estado, 11};
        }
        r.set(http::field::content_range, rango(plan, filas, -1));
        break;
    }
    }
    co_return r;
}

void registrar(Servicios& servicios) {
    auto servicio = std::make_shared<ServicioRest>(servicios.bd);
    servicios.enrutador.http("/rest/v1", [servicio](Peticion& p) { return servicio->atender(p); });
}

} // namespace gateway::rest
