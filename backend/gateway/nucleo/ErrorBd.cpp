/*
 * Carries a database failure as an exception and turns its SQLSTATE into the HTTP status of the
 * response, by a short table with bad_request as the fallback.
 */
#include "nucleo/ErrorBd.h"

namespace gateway {

// The base class is initialised first and copies the message, so moving `mensaje_` into the member
// afterwards is fine.
ErrorBd::ErrorBd(std::string sqlstate_, std::string mensaje_, std::string detalles_, std::string pista_)
    : std::runtime_error(mensaje_), sqlstate(std::move(sqlstate_)), mensaje(std::move(mensaje_)),
      detalles(std::move(detalles_)), pista(std::move(pista_)) {}

namespace {

// Every other SQLSTATE is 400; a refused privilege depends on the caller (see estadoHttp).
struct Estado {
    std::string_view sqlstate; // a whole class when two characters long
    http::status estado;
};
constexpr Estado estados[] = {
    {sqlstate::duplicado, http::status::conflict},
    {sqlstate::sinReferido, http::status::conflict},
    {sqlstate::sinRelacion, http::status::not_found},
    {sqlstate::claseConexion, http::status::service_unavailable},
    {sqlstate::apagado, http::status::service_unavailable},
};

} // namespace

http::status ErrorBd::estadoHttp(std::string_view s, bool conToken) {
    // Without a token the caller may still gain the privilege by signing in, hence 401; with one,
    // 403.
    if (s == sqlstate::sinPrivilegio) {
        return conToken ? http::status::forbidden : http::status::unauthorized;
    }
    for (const auto& e : estados) {
        // An entry "08" would match "08006" by its prefix, while a five-character entry needs the
        // exact code.
        if (e.sqlstate.size() == 2 ? s.starts_with(e.sqlstate) : s == e.sqlstate) {
            return e.estado;
        }
    }
    return http::status::bad_request;
}

bool ErrorBd::esquemaCambiado(std::string_view s) {
    return s == sqlstate::sinRelacion || s == sqlstate::sinColumna || s == sqlstate::sinFuncion;
}

Respuesta ErrorBd::respuesta(bool conToken) const {
    return respuestaError(estadoHttp(sqlstate, conToken), sqlstate, mensaje, detalles, pista);
}

} // namespace gateway
