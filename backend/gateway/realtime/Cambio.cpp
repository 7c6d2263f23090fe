/*
 * Turns the JSON text of a change notice into a Cambio, refusing it when a required field is
 * missing or mistyped, and builds the quoted name of the table it concerns.
 */
#include "Cambio.h"

#include <boost/json.hpp>

namespace gateway::realtime {

namespace json = boost::json;

namespace {

// Doubles each inner quote, so a name such as a"b becomes "a""b" and cannot end the quoted
// identifier early.
std::string identificador(std::string_view nombre) {
    std::string s = "\"";
    for (char c : nombre) {
        if (c == '"') {
            s += '"';
        }
        s += c;
    }
    return s + "\"";
}

} // namespace

std::string Cambio::relacion() const {
    return identificador(esquema) + "." + identificador(tabla);
}

std::optional<Cambio> leerCambio(std::string_view carga) {
    boost::system::error_code ec;
    auto v = json::parse(carga, ec);
    if (ec || !v.is_object()) {
        return std::nullopt;
    }
    const auto& o = v.get_object();
    // Null both for a missing key and for a value that is not a string, so one test below covers
    // both cases.
    auto texto = [&](std::string_view k) -> const json::string* {
        auto* x = o.if_contains(k);
        return x && x->is_string() ? &x->get_string() : nullptr;
    };
    auto* s = texto("s");
    auto* t = texto("t");
    auto* op = texto("o");
    auto* c = texto("c");
    auto* k = o.if_contains("k");
    if (!s || !t || !op || !c || !k || !k->is_object()) {
        return std::nullopt;
    }
    Cambio cambio;
    cambio.esquema = std::string(*s);
    cambio.tabla = std::string(*t);
    cambio.tipo = std::string(*op);
    cambio.marca = std::string(*c);
    cambio.clave = k->get_object();
    if (cambio.tipo != "INSERT" && cambio.tipo != "UPDATE" && cambio.tipo != "DELETE") {
        return std::nullopt;
    }
    // The remaining fields are optional: a missing or mistyped one leaves claveAnterior empty, or
    // fila or proyecto unset, and the notice is still accepted.
    if (auto* a = o.if_contains("a"); a && a->is_object()) {
        cambio.claveAnterior = a->get_object();
    }
    if (auto* r = o.if_contains("r"); r && r->is_object()) {
        cambio.fila = r->get_object();
    }
    if (auto* p = texto("p")) {
        cambio.proyecto = std::string(*p);
    }
    return cambio;
}

} // namespace gateway::realtime
