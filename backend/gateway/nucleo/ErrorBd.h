#pragma once

#include "nucleo/Http.h"

#include <stdexcept>
#include <string>

namespace gateway {

// A statement refused by Postgres (or a broken connection, SQLSTATE class 08), with Postgres's own texts.
class ErrorBd : public std::runtime_error {
public:
    ErrorBd(std::string sqlstate, std::string mensaje, std::string detalles = {}, std::string pista = {});

    std::string sqlstate;
    std::string mensaje;
    std::string detalles;
    std::string pista;

    // The HTTP status of a SQLSTATE; a refused privilege is 401 for anon and 403 when signed in.
    static http::status estadoHttp(std::string_view sqlstate, bool conToken);

    Respuesta respuesta(bool conToken) const;
};

} // namespace gateway
