#pragma once

#include "nucleo/Http.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace gateway {

// The SQLSTATEs the gateway tells apart, each named once here; ErrorBd::estadoHttp() holds their statuses.
namespace sqlstate {
inline constexpr std::string_view sinPrivilegio = "42501";
inline constexpr std::string_view duplicado = "23505";
inline constexpr std::string_view sinReferido = "23503";
inline constexpr std::string_view sinRelacion = "42P01";
inline constexpr std::string_view sinColumna = "42703";
inline constexpr std::string_view sinFuncion = "42883";
inline constexpr std::string_view claseConexion = "08"; // a whole class: the connection failed
inline constexpr std::string_view conexionPerdida = "08006";
inline constexpr std::string_view apagado = "57P01";
// Not supported; among others, a prepared statement whose plan would now return other column types.
inline constexpr std::string_view planCaducado = "0A000";
} // namespace sqlstate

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
    // The error of a name the schema no longer has (or not yet): a cached catalogue is stale.
    static bool esquemaCambiado(std::string_view sqlstate);

    Respuesta respuesta(bool conToken) const;
};

} // namespace gateway
