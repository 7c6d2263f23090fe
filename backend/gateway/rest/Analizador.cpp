/*
 * Turns the text of an HTTP request into a typed plan for a read, write or procedure call, or into
 * an error ready to send. The path gives the table or procedure, and the method then fixes the
 * operation. After that the query string is walked once, filling shared locals, and a final switch
 * moves those into the plan together with the body and the Prefer options. The small helpers share
 * one splitter for comma lists, and they report bad syntax as an empty optional or an ErrorRest.
 * Whether a table or column exists is not asked here.
 */
#include "rest/Analizador.h"

#include "nucleo/Url.h"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <cctype>
#include <charconv>

namespace gateway::rest {

namespace {

ErrorRest errorConsulta(std::string mensaje, std::string detalles = {}) {
    return ErrorRest{http::status::bad_request,
                     std::string(codigo::consulta),
                     std::move(mensaje),
                     std::move(detalles),
                     {}};
}

// The message is the same for every body error; what went wrong, such as the JSON parser's own
// message, goes into the details.
ErrorRest errorCuerpo(std::string detalles) {
    return ErrorRest{http::status::bad_request,
                     std::string(codigo::cuerpo),
                     "Empty or invalid json",
                     std::move(detalles),
                     {}};
}

ErrorRest errorRuta() {
    return ErrorRest{
        http::status::not_found, std::string(codigo::ruta), "Invalid path specified in request URL", {}, {}};
}

// Decodes each sequence to its code point, because the bit patterns alone would let through forms
// that UTF-8 forbids. For C3 A9 the lead byte gives 3, and (3 << 6) | 0x29 is 0xE9, which is in
// range for two bytes.
bool utf8Valido(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t largo = 0;
        std::uint32_t punto = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            largo = 2;
            punto = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            largo = 3;
            punto = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            largo = 4;
            punto = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string is refused before its continuation bytes are
        // read.
        if (i + largo > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < largo; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            punto = (punto << 6) | (d & 0x3F);
        }
        // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, so
        // this overlong form is refused; ED A0 80 decodes to 0xD800, a surrogate, and fails on the
        // next test.
        const std::uint32_t minimo = largo == 2 ? 0x80 : largo == 3 ? 0x800 : 0x10000;
        if (punto < minimo || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF)) {
            return false;
        }
        i += largo;
    }
    return true;
}

// Strips spaces and tabs only; line breaks stay. The result is a view into the argument.
std::string_view recortar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// A column name as the client writes it: bare, or in double quotes.
std::optional<std::string> nombre(std::string_view s) {
    s = recortar(s);
    // Blanks inside the quotes belong to the name, since trimming happens before the quotes come
    // off. A pair of quotes with nothing between them ends up empty and is refused below.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        s = s.substr(1, s.size() - 2);
    }
    // A quote left at this point is unbalanced or inside the name, and there is no escape for it
    // here.
    if (s.empty() || s.find('"') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(s);
}

// Splits on commas outside double quotes.
std::vector<std::string_view> partir(std::string_view s) {
    // The parts are views into s, untrimmed, so the caller's text must outlive them. There is
    // always at least one part: an empty input gives one empty part, and "a,,b" gives three.
    std::vector<std::string_view> partes;
    bool comillas = false;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Inside quotes a backslash hides the next character, so an escaped quote does not end the
        // quoted stretch and a comma after it does not split.
        if (s[i] == '\\' && comillas) {
            ++i;
        } else if (s[i] == '"') {
            comillas = !comillas;
        } else if (s[i] == ',' && !comillas) {
            partes.push_back(s.substr(inicio, i - inicio));
            inicio = i + 1;
        }
    }
    partes.push_back(s.substr(inicio));
    return partes;
}

// One bad name fails the whole list. Because partir() turns an empty string into one empty part,
// an empty parameter value fails too, and a returned list is never empty.
std::optional<std::vector<std::string>> listaNombres(std::string_view s) {
    std::vector<std::string> nombres;
    for (auto parte : partir(s)) {
        auto n = nombre(parte);
        if (!n) {
            return std::nullopt;
        }
        nombres.push_back(std::move(*n));
    }
    return nombres;
}

std::optional<std::int64_t> entero(std::string_view s) {
    std::int64_t v = 0;
    auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole string: "12a" stops at the a and is refused, as are an empty
    // string, a negative number and one too large for 64 bits.
    if (ec != std::errc{} || fin != s.data() + s.size() || v < 0) {
        return std::nullopt;
    }
    return v;
}

// An empty result means all columns, which is how the builder reads it. An empty select value does
// not get that far: its single empty part is refused as an invalid column.
std::variant<std::vector<std::string>, ErrorRest> analizarSelect(std::string_view s) {
    std::vector<std::string> columnas;
    bool todas = false;
    for (auto parte : partir(s)) {
        parte = recortar(parte);
        if (parte == "*") {
            todas = true;
            continue;
        }
        if (parte.find_first_of("():") != std::string_view::npos) {
            return errorConsulta("Embedded resources, aliases and casts are not supported in select",
                                 std::string(parte));
        }
        auto n = nombre(parte);
        if (!n) {
            return errorConsulta("Invalid column in select", std::string(parte));
        }
        columnas.push_back(std::move(*n));
    }
    // A star anywhere wins over the named columns: "id,*" gives the empty list. The other parts
    // have still been checked by then.
    if (todas) {
        columnas.clear();
    }
    return columnas;
}

// Each part is a column followed by modifiers separated by dots. For "a.b".desc.nullslast, with
// the name quoted, the search for the dot starts at the closing quote, so the column is a.b and
// the rest is desc.nullslast.
std::variant<std::vector<Orden>, ErrorRest> analizarOrden(std::string_view s) {
    std::vector<Orden> orden;
    for (auto parte : partir(s)) {
        parte = recortar(parte);
        Orden o;
        // The column may be quoted and contain dots; the modifiers follow the last quote.
        std::size_t desde = 0;
        if (!parte.empty() && parte.front() == '"') {
            desde = parte.find('"', 1);
            if (desde == std::string_view::npos) {
                return errorConsulta("Invalid order", std::string(parte));
            }
        }
        const auto punto = parte.find('.', desde);
        auto col = nombre(parte.substr(0, punto));
        if (!col) {
            return errorConsulta("Invalid order", std::string(parte));
        }
        o.columna = std::move(*col);
        std::string_view resto =
            punto == std::string_view::npos ? std::string_view{} : parte.substr(punto + 1);
        // Modifiers apply from left to right, so a later one overrides an earlier one of the same
        // kind. Without a nulls modifier nulosPrimero stays unset and the builder writes no nulls
        // clause.
        while (!resto.empty()) {
            const auto p = resto.find('.');
            const auto mod = resto.substr(0, p);
            resto = p == std::string_view::npos ? std::string_view{} : resto.substr(p + 1);
            if (mod == "asc") {
                o.descendente = false;
            } else if (mod == "desc") {
                o.descendente = true;
            } else if (mod == "nullsfirst") {
                o.nulosPrimero = true;
            } else if (mod == "nullslast") {
                o.nulosPrimero = false;
            } else {
                return errorConsulta("Invalid order modifier", std::string(mod));
            }
        }
        orden.push_back(std::move(o));
    }
    return orden;
}

// "(a,"b,c",d)" → a | b,c | d
std::optional<std::vector<std::string>> listaValores(std::string_view s) {
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') {
        return std::nullopt;
    }
    s = s.substr(1, s.size() - 2);
    std::vector<std::string> valores;
    // "()" is a valid list without values. Without this early return partir() would produce one
    // empty string as a value.
    if (s.empty()) {
        return valores;
    }
    for (auto parte : partir(s)) {
        // Quoted parts lose their quotes and escapes; unquoted ones are kept exactly as written,
        // blanks included, so "(a, b)" gives "a" and " b".
        if (parte.size() >= 2 && parte.front() == '"' && parte.back() == '"') {
            std::string v;
            for (std::size_t i = 1; i + 1 < parte.size(); ++i) {
                // The backslash is dropped and the character after it kept: "x\"y" becomes x"y.
                // The bound keeps the closing quote from being taken as the escaped character.
                if (parte[i] == '\\' && i + 2 < parte.size()) {
                    ++i;
                }
                v += parte[i];
            }
            valores.push_back(std::move(v));
        } else {
            valores.emplace_back(parte);
        }
    }
    return valores;
}

// Reads a pair such as precio=not.gte.1.5: "not." sets the negation, the text up to the next dot
// is the operator gte, and everything after that dot is the value 1.5, dots included. Only one
// "not." is taken off, so a second one is read as an unknown operator.
std::variant<Filtro, ErrorRest> analizarFiltro(std::string columna, std::string_view valor) {
    Filtro f;
    auto col = nombre(columna);
    if (!col) {
        return errorConsulta("Invalid filter column", columna);
    }
    f.columna = std::move(*col);
    if (valor.starts_with("not.")) {
        f.negado = true;
        valor.remove_prefix(4);
    }
    const auto punto = valor.find('.');
    if (punto == std::string_view::npos) {
        return errorConsulta("Invalid filter, expected operator.value", f.columna);
    }
    f.operador = std::string(valor.substr(0, punto));
    const auto resto = valor.substr(punto + 1);
    if (f.operador == "eq" || f.operador == "neq" || f.operador == "gt" || f.operador == "gte" ||
        f.operador == "lt" || f.operador == "lte") {
        // Operators other than in leave exactly one value, which condicion() reads with front().
        f.valores.emplace_back(resto);
    } else if (f.operador == "in") {
        auto valores = listaValores(resto);
        if (!valores) {
            return errorConsulta("Invalid in list, expected (a,b,…)", f.columna);
        }
        f.valores = std::move(*valores);
    } else if (f.operador == "is") {
        std::string v(resto);
        for (auto& c : v) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The builder writes this word into the SQL text itself instead of binding it as a
        // parameter, so nothing but these four words may pass. Lower-casing first lets NULL or
        // True through as well.
        if (v != "null" && v != "true" && v != "false" && v != "unknown") {
            return errorConsulta("is accepts null, true, false or unknown", f.columna);
        }
        f.valores.push_back(std::move(v));
    } else {
        return errorConsulta("Unknown filter operator", f.operador);
    }
    return f;
}

// The body of an insert as an array of objects, and the union of its keys in order of appearance.
std::optional<ErrorRest> cuerpoInsercion(std::string_view texto, Insercion& plan, bool conColumnas) {
    boost::system::error_code ec;
    // An empty body is a parse error too, so an insert always needs JSON.
    auto v = boost::json::parse(texto, ec);
    if (ec) {
        return errorCuerpo(ec.message());
    }
    boost::json::array filas;
    if (v.is_object()) {
        // A single object becomes an array of one, because the builder expands the body with
        // json_populate_recordset, which takes an array.
        filas.push_back(std::move(v));
    } else if (v.is_array()) {
        filas = std::move(v.get_array());
    } else {
        return errorCuerpo("expected an object or an array of objects");
    }
    for (const auto& fila : filas) {
        if (!fila.is_object()) {
            return errorCuerpo("expected an object or an array of objects");
        }
        // With a columns parameter the list is already set and the keys of the rows are not
        // gathered. The loop still goes on, so that every element is checked to be an object.
        if (conColumnas) {
            continue;
        }
        for (const auto& [clave, valor] : fila.get_object()) {
            const std::string k(clave);
            // The search keeps each key once: for [{"a":1},{"b":2,"a":3}] the columns are a, b. It
            // is linear in the number of distinct keys, for every key of every row.
            if (std::find(plan.columnasCuerpo.begin(), plan.columnasCuerpo.end(), k) ==
                plan.columnasCuerpo.end()) {
                plan.columnasCuerpo.push_back(k);
            }
        }
    }
    plan.cuerpo = boost::json::serialize(filas);
    return std::nullopt;
}

// A JSON object: its keys go to `claves`, its text to `cuerpo`.
std::optional<ErrorRest> cuerpoObjeto(std::string_view texto, std::vector<std::string>& claves,
                                      std::string& cuerpo) {
    // A blank body counts as an object without keys, which lets a procedure without arguments be
    // called with an empty POST. Updates refuse a blank body before they come here.
    if (recortar(texto).empty()) {
        cuerpo = "{}";
        return std::nullopt;
    }
    boost::system::error_code ec;
    auto v = boost::json::parse(texto, ec);
    if (ec) {
        return errorCuerpo(ec.message());
    }
    if (!v.is_object()) {
        return errorCuerpo("expected a JSON object");
    }
    for (const auto& [clave, valor] : v.get_object()) {
        claves.emplace_back(clave);
    }
    cuerpo = boost::json::serialize(v);
    return std::nullopt;
}

// What Prefer asks for; each operation takes the parts that apply to it.
struct Preferencias {
    bool devolverFilas = false;
    bool contar = false;
    Resolucion resolucion = Resolucion::Ninguna;
};

// Later parts override earlier ones of the same kind, and parts that match nothing here are
// ignored without an error. Any count= value turns counting on, whichever kind of count it names.
Preferencias leerPrefer(std::string_view prefer) {
    Preferencias p;
    for (auto parte : partir(prefer)) {
        parte = recortar(parte);
        if (parte == "return=representation") {
            p.devolverFilas = true;
        } else if (parte == "return=minimal" || parte == "return=headers-only") {
            p.devolverFilas = false;
        } else if (parte == "resolution=merge-duplicates") {
            p.resolucion = Resolucion::Fusionar;
        } else if (parte == "resolution=ignore-duplicates") {
            p.resolucion = Resolucion::Ignorar;
        } else if (parte.starts_with("count=")) {
            p.contar = true;
        }
    }
    return p;
}

enum class Operacion { Leer, Insertar, Actualizar, Borrar, Llamar };

// Names that pass through nombre() cannot be empty, but JSON keys and the query keys of a GET call
// do not pass through it, so they are checked with this.
bool sinNombreVacio(const std::vector<std::string>& nombres) {
    return std::find(nombres.begin(), nombres.end(), "") == nombres.end();
}

// An empty name is no column or argument, and would reach the SQL parser as an empty identifier.
ErrorRest nombreVacio() {
    return ErrorRest{
        http::status::bad_request, std::string(codigo::consulta), "Empty column or argument name", {}, {}};
}

// A write that names no row would touch the whole table.
ErrorRest sinFiltro(std::string mensaje) {
    return ErrorRest{
        http::status::bad_request, "21000", std::move(mensaje), {}, "Add a filter on the rows to change."};
}

} // namespace

// Errors come in a fixed order: path, method, query string, then body and filters. The first one
// found is returned.
std::variant<Plan, ErrorRest> analizar(const EntradaRest& e) {
    // Decoding comes before the checks on slashes, so an encoded slash counts as a slash and
    // cannot become part of a table name.
    auto ruta = decodificarUrl(e.ruta, false);
    if (!ruta || !utf8Valido(*ruta)) {
        return errorConsulta("Invalid path");
    }
    std::string_view r = *ruta;
    if (!r.starts_with('/') || r.size() < 2) {
        return errorRuta();
    }
    r.remove_prefix(1);
    // Only "rpc/" with its slash marks a procedure: "/rpc" alone is a table named rpc, while
    // "/rpc/" leaves an empty name and is an invalid path.
    const bool esRpc = r.starts_with("rpc/");
    if (esRpc) {
        r.remove_prefix(4);
    }
    if (r.empty() || r.find('/') != std::string_view::npos) {
        return errorRuta();
    }

    Operacion operacion = Operacion::Leer;
    switch (e.metodo) {
    case http::verb::get:
    case http::verb::head:
        operacion = esRpc ? Operacion::Llamar : Operacion::Leer;
        break;
    case http::verb::post:
        operacion = esRpc ? Operacion::Llamar : Operacion::Insertar;
        break;
    case http::verb::patch:
        operacion = Operacion::Actualizar;
        break;
    case http::verb::delete_:
        operacion = Operacion::Borrar;
        break;
    default:
        return ErrorRest{http::status::method_not_allowed, "PGRST117", "Unsupported HTTP method", {}, {}};
    }
    // PATCH and DELETE got their table operation above whatever the path was, so here they are
    // turned away for procedures.
    if (esRpc && operacion != Operacion::Llamar) {
        return ErrorRest{
            http::status::method_not_allowed, "PGRST101", "Procedures accept only GET and POST", {}, {}};
    }

    auto pares = parametrosConsulta(e.consulta);
    if (!pares) {
        return errorConsulta("Invalid percent-encoding in the query string");
    }
    // Every part of the query string is checked, also those the operation then leaves aside.
    Filas filas{std::string(r), {}, {}, std::nullopt, false};
    // Filled by the loop below. A repeated select, order, limit, offset, columns or on_conflict
    // replaces the earlier one, while filters add up and the builder joins them with "and".
    std::vector<Orden> orden;
    std::optional<std::int64_t> limite;
    std::vector<std::string> enConflicto;
    boost::json::object argumentos;
    std::optional<std::vector<std::string>> columnasParam;
    for (auto& [clave, valor] : *pares) {
        // Keys are checked as well as values, since they become column or argument names.
        if (!utf8Valido(clave) || !utf8Valido(valor)) {
            return errorConsulta("The query string is not valid UTF-8");
        }
        if (clave == "select") {
            auto s = analizarSelect(valor);
            if (auto* err = std::get_if<ErrorRest>(&s)) {
                return *err;
            }
            filas.columnas = std::move(std::get<0>(s));
        } else if (clave == "order") {
            auto o = analizarOrden(valor);
            if (auto* err = std::get_if<ErrorRest>(&o)) {
                return *err;
            }
            orden = std::move(std::get<0>(o));
        } else if (clave == "limit" || clave == "offset") {
            auto n = entero(valor);
            if (!n) {
                return errorConsulta(clave + " must be a non-negative integer", valor);
            }
            (clave == "limit" ? limite : filas.desplazamiento) = *n;
        } else if (clave == "columns") {
            columnasParam = listaNombres(valor);
            if (!columnasParam) {
                return errorConsulta("Invalid columns", valor);
            }
        } else if (clave == "on_conflict") {
            auto l = listaNombres(valor);
            if (!l) {
                return errorConsulta("Invalid on_conflict", valor);
            }
            enConflicto = std::move(*l);
        } else if (clave == "apikey") {
            // Skipped so that the key is not taken for a filter on a column of that name.
            continue;
        } else if (operacion == Operacion::Llamar && e.metodo != http::verb::post) {
            // Calls by GET or HEAD carry their arguments in the query string. Each is stored as a
            // JSON string, and the builder later gives it the declared type. The reserved keys
            // above are matched first and do not arrive here.
            argumentos[clave] = valor;
        } else {
            auto f = analizarFiltro(clave, valor);
            if (auto* err = std::get_if<ErrorRest>(&f)) {
                return *err;
            }
            filas.filtros.push_back(std::move(std::get<Filtro>(f)));
        }
    }

    filas.unObjeto = e.accept.find("application/vnd.pgrst.object") != std::string_view::npos;
    // Read once for all operations; calls use none of it, and updates and deletes take only
    // devolverFilas.
    const Preferencias prefer = leerPrefer(e.prefer);

    switch (operacion) {
    case Operacion::Leer:
        return Lectura{std::move(filas), std::move(orden), limite, prefer.contar};
    case Operacion::Insertar: {
        Insercion plan{
            std::move(filas), prefer.devolverFilas, prefer.resolucion, std::move(enConflicto), {}, {}};
        // The columns parameter takes the place of the union of the body's keys. A key outside the
        // list stays in the body text, but the builder does not insert it.
        if (columnasParam) {
            plan.columnasCuerpo = *columnasParam;
        }
        if (auto err = cuerpoInsercion(e.cuerpo, plan, columnasParam.has_value())) {
            return *err;
        }
        if (!sinNombreVacio(plan.columnasCuerpo)) {
            return nombreVacio();
        }
        return plan;
    }
    case Operacion::Actualizar: {
        Actualizacion plan{std::move(filas), prefer.devolverFilas, {}, {}};
        // Needed before cuerpoObjeto(), which would turn a blank body into {}. An explicit {} is
        // accepted and yields a plan without columns.
        if (recortar(e.cuerpo).empty()) {
            return errorCuerpo("an update needs a JSON object");
        }
        if (auto err = cuerpoObjeto(e.cuerpo, plan.columnasCuerpo, plan.cuerpo)) {
            return *err;
        }
        if (!sinNombreVacio(plan.columnasCuerpo)) {
            return nombreVacio();
        }
        // Checked last, so a bad body is reported before a missing filter.
        if (plan.filas.filtros.empty()) {
            return sinFiltro("UPDATE requires a WHERE clause");
        }
        return plan;
    }
    case Operacion::Borrar:
        if (filas.filtros.empty()) {
            return sinFiltro("DELETE requires a WHERE clause");
        }
        return Borrado{std::move(filas), prefer.devolverFilas};
    case Operacion::Llamar:
        break;
    }
    // Only the table name was moved out of filas; unObjeto is still intact. Filters on a call were
    // checked in the loop but have no place in this plan.
    Llamada plan{std::move(filas.tabla), {}, {}, filas.unObjeto};
    if (e.metodo == http::verb::post) {
        if (auto err = cuerpoObjeto(e.cuerpo, plan.argumentos, plan.cuerpo)) {
            return *err;
        }
    } else {
        for (const auto& [clave, valor] : argumentos) {
            plan.argumentos.emplace_back(clave);
        }
        // GET arguments become the same kind of JSON object as a POST body, so the builder handles
        // both alike: ?a=1 gives {"a":"1"}.
        plan.cuerpo = boost::json::serialize(argumentos);
    }
    if (!sinNombreVacio(plan.argumentos)) {
        return nombreVacio();
    }
    return plan;
}

} // namespace gateway::rest
