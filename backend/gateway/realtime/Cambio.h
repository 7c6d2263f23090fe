#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gateway::realtime {

// One change record as the database's trigger notifies it on 'pelmaro_cambios'.
struct Cambio {
    std::string esquema;
    std::string tabla;
    std::string tipo;                        // INSERT, UPDATE or DELETE
    boost::json::object clave;               // primary key of the new row (the old one for a delete)
    boost::json::object claveAnterior;       // primary key before an update
    std::optional<boost::json::object> fila; // the row, when it fitted into the notification
    std::optional<std::string> proyecto;
    std::string marca; // commit timestamp

    // "schema"."table", for a regclass cast.
    std::string relacion() const;
};

std::optional<Cambio> leerCambio(std::string_view carga);

} // namespace gateway::realtime
