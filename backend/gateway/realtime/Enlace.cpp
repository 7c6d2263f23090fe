/*
 * Reads the change bindings a channel asks for, writes them back as JSON with their ids, and tests
 * whether a change matches one. leerEnlaces yields either the bindings or an error text, with each
 * filter already split into column and value; coincide works from those split parts, while
 * respuestaEnlaces returns the filter as it was received. The id counter is shared by the whole
 * process, so bindings of different channels get different ids.
 */
#include "Enlace.h"

#include <atomic>
#include <boost/json.hpp>

namespace gateway::realtime {

namespace json = boost::json;

namespace {

std::atomic<std::int64_t> siguienteId{1};

// Bindings per channel are few; a join asking for more is refused rather than held.
constexpr std::size_t enlacesMaximos = 64;

bool eventoValido(std::string_view e) {
    return e == "*" || e == "INSERT" || e == "UPDATE" || e == "DELETE";
}

// mal is set but never cleared here, so one flag can serve several reads. A missing or null field
// gives nullopt without setting it, which lets the caller tell an absent field from a mistyped
// one.
std::optional<std::string> texto(const json::object& o, std::string_view clave, bool& mal) {
    auto* v = o.if_contains(clave);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        mal = true;
        return std::nullopt;
    }
    return std::string(v->get_string());
}

// Text form of a row value as a filter compares it.
std::string comoTexto(const json::value& v) {
    if (v.is_string()) {
        return std::string(v.get_string());
    }
    // Other values compare by their JSON text: the number 5 as "5", true as "true".
    return json::serialize(v);
}

} // namespace

std::variant<std::vector<Enlace>, std::string> leerEnlaces(const json::value& payload) {
    std::vector<Enlace> enlaces;
    auto* raiz = payload.if_object();
    if (!raiz) {
        return std::string("payload must be an object");
    }
    auto* config = raiz->if_contains("config");
    // A join without change bindings is valid and gets an empty list, not an error.
    if (!config || config->is_null()) {
        return enlaces;
    }
    if (!config->is_object()) {
        return std::string("config must be an object");
    }
    auto* cambios = config->get_object().if_contains("postgres_changes");
    if (!cambios || cambios->is_null()) {
        return enlaces;
    }
    if (!cambios->is_array()) {
        return std::string("postgres_changes must be an array");
    }
    if (cambios->get_array().size() > enlacesMaximos) {
        return std::string("too many postgres_changes bindings");
    }
    for (const auto& v : cambios->get_array()) {
        if (!v.is_object()) {
            return std::string("invalid postgres_changes binding");
        }
        const auto& o = v.get_object();
        bool mal = false;
        Enlace e;
        auto evento = texto(o, "event", mal);
        auto esquema = texto(o, "schema", mal);
        e.tabla = texto(o, "table", mal);
        e.filtro = texto(o, "filter", mal);
        if (mal || !evento || !esquema || !eventoValido(*evento)) {
            return std::string("invalid postgres_changes binding");
        }
        e.evento = *evento;
        e.esquema = *esquema;
        if (e.filtro && !e.filtro->empty()) {
            auto igual = e.filtro->find('=');
            // In "id=eq.5" igual is 2, "eq." is found at 3 and the value starts at 2 + 4 = 6,
            // giving "5". A leading = is refused because coincide takes an empty column to mean no
            // filter.
            if (igual == std::string::npos || e.filtro->compare(igual + 1, 3, "eq.") != 0 || igual == 0) {
                return std::string("unsupported filter: only column=eq.value is supported");
            }
            e.filtroColumna = e.filtro->substr(0, igual);
            e.filtroValor = e.filtro->substr(igual + 4);
        }
        // An id is taken once its binding has passed the checks. A bad binding further on discards
        // the whole list, so ids can have gaps.
        e.id = siguienteId.fetch_add(1);
        enlaces.push_back(std::move(e));
    }
    return enlaces;
}

json::array respuestaEnlaces(const std::vector<Enlace>& enlaces) {
    json::array a;
    for (const auto& e : enlaces) {
        json::object o;
        o["id"] = e.id;
        o["event"] = e.evento;
        o["schema"] = e.esquema;
        if (e.tabla) {
            o["table"] = *e.tabla;
        }
        if (e.filtro) {
            o["filter"] = *e.filtro;
        }
        a.push_back(std::move(o));
    }
    return a;
}

// Schema, table and event must all match exactly before the filter is tried; "*" accepts anything,
// and so does an absent table.
bool coincide(const Enlace& enlace, std::string_view esquema, std::string_view tabla, std::string_view tipo,
              const json::object& fila) {
    if (enlace.esquema != "*" && enlace.esquema != esquema) {
        return false;
    }
    if (enlace.tabla && *enlace.tabla != "*" && *enlace.tabla != tabla) {
        return false;
    }
    if (enlace.evento != "*" && enlace.evento != tipo) {
        return false;
    }
    if (!enlace.filtroColumna.empty()) {
        auto* v = fila.if_contains(enlace.filtroColumna);
        // A delete carries only the key: a filter on another column cannot be judged, so it passes.
        if (!v) {
            return tipo == "DELETE";
        }
        // Null equals no filter value; without this test its JSON text would match a filter of
        // eq.null.
        return !v->is_null() && comoTexto(*v) == enlace.filtroValor;
    }
    return true;
}

} // namespace gateway::realtime
