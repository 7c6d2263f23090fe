#pragma once

#include "rest/Plan.h"

#include <string_view>
#include <variant>

namespace gateway::rest {

// The parts of an HTTP request the table interface reads.
struct EntradaRest {
    http::verb metodo = http::verb::get;
    std::string_view ruta;     // below /rest/v1, e.g. "/publicaciones" or "/rpc/estado_claude"
    std::string_view consulta; // the query string without '?'
    std::string_view accept;
    std::string_view prefer;
    std::string_view cuerpo;
};

// Request → plan. Pure: checks syntax only; names are checked by the builder against the catalogue.
std::variant<Plan, ErrorRest> analizar(const EntradaRest& entrada);

} // namespace gateway::rest
