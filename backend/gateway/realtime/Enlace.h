#pragma once

#include <boost/json/fwd.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gateway::realtime {

// One `postgres_changes` binding of a joined channel.
struct Enlace {
    std::int64_t id = 0;
    std::string evento; // "*", "INSERT", "UPDATE" or "DELETE", as the client sent it
    std::string esquema;
    std::optional<std::string> tabla;
    std::optional<std::string> filtro; // "columna=eq.valor", as the client sent it
    // The parsed filter.
    std::string filtroColumna;
    std::string filtroValor;
};

// The bindings of a join payload, or the reason they were refused.
std::variant<std::vector<Enlace>, std::string> leerEnlaces(const boost::json::value& payload);

// Echo of the bindings for the join reply, in the order they came, each with its id.
boost::json::array respuestaEnlaces(const std::vector<Enlace>& enlaces);

// Whether a change of `tipo` ("INSERT", "UPDATE", "DELETE") to schema.table with this row
// (the new row, or the old key for a delete) concerns the binding.
bool coincide(const Enlace& enlace, std::string_view esquema, std::string_view tabla, std::string_view tipo,
              const boost::json::object& fila);

} // namespace gateway::realtime
