#include "nucleo/ErrorBd.h"

namespace gateway {

ErrorBd::ErrorBd(std::string sqlstate_, std::string mensaje_, std::string detalles_, std::string pista_)
    : std::runtime_error(mensaje_), sqlstate(std::move(sqlstate_)), mensaje(std::move(mensaje_)),
      detalles(std::move(detalles_)), pista(std::move(pista_)) {}

http::status ErrorBd::estadoHttp(std::string_view s, bool conToken) {
    if (s == "42501") {
        return conToken ? http::status::forbidden : http::status::unauthorized;
    }
    if (s == "23505" || s == "23503") {
        return http::status::conflict;
    }
    if (s == "42P01") {
        return http::status::not_found;
    }
    if (s.starts_with("08") || s == "57P01") {
        return http::status::service_unavailable;
    }
    return http::status::bad_request;
}

Respuesta ErrorBd::respuesta(bool conToken) const {
    return respuestaError(estadoHttp(sqlstate, conToken), sqlstate, mensaje, detalles, pista);
}

} // namespace gateway
