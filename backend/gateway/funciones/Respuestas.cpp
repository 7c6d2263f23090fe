/*
 * Turns a raw model reply into a checked record in three steps: textoDelMensaje() extracts the
 * text from the response body, jsonDelTexto() parses it, and one of the leer functions validates
 * the value. Validation is driven by tables of Campo, which depurar() walks to copy the listed
 * keys and drop the rest. A mismatch at any step gives an empty optional, without saying which key
 * failed.
 */
#include "Respuestas.h"

#include <boost/json.hpp>
#include <initializer_list>
#include <vector>

namespace gateway::funciones::respuestas {

namespace json = boost::json;

namespace {

// Only TextoOpcional may be absent or null; even then, a present value of another type rejects the
// whole object.
enum class Tipo { Texto, ListaTexto, TextoOpcional, Objeto };

// hijos is a non-owning pointer used for Tipo::Objeto alone. depurar() dereferences it without a
// check, so an Objeto entry must set it.
struct Campo {
    const char* clave;
    Tipo tipo;
    const std::vector<Campo>* hijos = nullptr;
};

// Only types are checked: an empty string or an empty list passes.
const std::vector<Campo> campoIdea = {
    {"titulo", Tipo::Texto},
    {"formato", Tipo::Texto},
    {"pilar", Tipo::Texto},
    {"pedido", Tipo::Texto},
    {"primeras_lineas", Tipo::ListaTexto},
    {"porque", Tipo::Texto},
};

const std::vector<Campo> campoPropuesta = {
    {"titulo", Tipo::Texto},
    {"formato", Tipo::Texto},
    {"pilar", Tipo::Texto},
    {"pedido", Tipo::Texto},
    {"primeras_lineas", Tipo::ListaTexto},
    {"laminas", Tipo::ListaTexto},
    {"texto", Tipo::Texto},
};

// `propuesta` is required whatever the verdict, so a review without one is rejected.
const std::vector<Campo> campoRevision = {
    {"veredicto", Tipo::Texto},
    {"resumen", Tipo::Texto},
    {"aciertos", Tipo::ListaTexto},
    {"ajustes", Tipo::ListaTexto},
    {"propuesta", Tipo::Objeto, &campoPropuesta},
};

const std::vector<Campo> campoCambio = {
    {"seccion_id", Tipo::TextoOpcional},
    {"titulo", Tipo::Texto},
    {"contenido", Tipo::Texto},
    {"motivo", Tipo::Texto},
};

// `cambios_guia` is not listed because no Tipo describes a list of objects; leerResultado() reads
// it through listaDe().
const std::vector<Campo> campoResultado = {
    {"resumen", Tipo::Texto},
    {"funciono", Tipo::ListaTexto},
    {"no_funciono", Tipo::ListaTexto},
    {"recomendaciones", Tipo::ListaTexto},
};

// True for an empty array, so the model may leave a list without entries.
bool esListaDeTexto(const json::value& v) {
    if (!v.is_array()) {
        return false;
    }
    for (const auto& e : v.get_array()) {
        if (!e.is_string()) {
            return false;
        }
    }
    return true;
}

// Builds a new object in table order and recurses for nested ones. With campoCambio, an object
// with a null `seccion_id`, the three texts and an extra `aplicado` comes out with the three texts
// only.
std::optional<json::object> depurar(const json::value& v, const std::vector<Campo>& campos) {
    auto* o = v.if_object();
    if (!o) {
        return std::nullopt;
    }
    json::object limpio;
    for (const auto& c : campos) {
        auto* x = o->if_contains(c.clave);
        switch (c.tipo) {
        case Tipo::Texto:
            if (!x || !x->is_string()) {
                return std::nullopt;
            }
            limpio[c.clave] = *x;
            break;
        case Tipo::ListaTexto:
            if (!x || !esListaDeTexto(*x)) {
                return std::nullopt;
            }
            limpio[c.clave] = *x;
            break;
        case Tipo::TextoOpcional:
            if (x && !x->is_null()) {
                if (!x->is_string()) {
                    return std::nullopt;
                }
                limpio[c.clave] = *x;
            }
            break;
        case Tipo::Objeto: {
            if (!x) {
                return std::nullopt;
            }
            auto hijo = depurar(*x, *c.hijos);
            if (!hijo) {
                return std::nullopt;
            }
            limpio[c.clave] = std::move(*hijo);
            break;
        }
        }
    }
    return limpio;
}

// One bad element discards the whole list instead of being skipped. An empty array is valid, a
// missing one is not.
std::optional<json::array> listaDe(const json::object& o, std::string_view clave,
                                   const std::vector<Campo>& campos) {
    auto* x = o.if_contains(clave);
    if (!x || !x->is_array()) {
        return std::nullopt;
    }
    json::array salida;
    for (const auto& e : x->get_array()) {
        auto limpio = depurar(e, campos);
        if (!limpio) {
            return std::nullopt;
        }
        salida.push_back(std::move(*limpio));
    }
    return salida;
}

} // namespace

// Parsing with an error code keeps a malformed body from throwing. A body without a `content`
// array gives nothing as well.
std::optional<std::string> textoDelMensaje(std::string_view cuerpo) {
    boost::system::error_code ec;
    auto v = json::parse(cuerpo, ec);
    if (ec || !v.is_object()) {
        return std::nullopt;
    }
    auto* contenido = v.get_object().if_contains("content");
    if (!contenido || !contenido->is_array()) {
        return std::nullopt;
    }
    std::string texto;
    // Tells a reply whose text is empty from one with no text block: the first gives an empty
    // string, the second nothing.
    bool alguno = false;
    for (const auto& bloque : contenido->get_array()) {
        auto* b = bloque.if_object();
        if (!b) {
            continue;
        }
        auto* tipo = b->if_contains("type");
        auto* t = b->if_contains("text");
        if (tipo && tipo->is_string() && tipo->get_string() == "text" && t && t->is_string()) {
            texto.append(t->get_string());
            alguno = true;
        }
    }
    if (!alguno) {
        return std::nullopt;
    }
    return texto;
}

std::optional<json::value> jsonDelTexto(std::string_view texto) {
    auto inicio = texto.find_first_not_of(" \t\r\n");
    if (inicio == std::string_view::npos) {
        return std::nullopt;
    }
    texto.remove_prefix(inicio);
    // For "```json\n{}\n```" the first newline is at 7 and the last fence at 11, so the three
    // characters from 8 are kept: "{}\n". Searching for the closing fence from the end leaves
    // backticks inside the JSON strings alone.
    if (texto.starts_with("```")) {
        auto salto = texto.find('\n');
        auto cierre = texto.rfind("```");
        // With no closing fence, rfind finds the opening one at 0, which lies before the newline.
        if (salto == std::string_view::npos || cierre <= salto) {
            return std::nullopt;
        }
        texto = texto.substr(salto + 1, cierre - salto - 1);
    }
    boost::system::error_code ec;
    auto v = json::parse(texto, ec);
    if (ec) {
        return std::nullopt;
    }
    return v;
}

std::optional<json::object> leerIdeas(const json::value& v) {
    auto* o = v.if_object();
    if (!o) {
        return std::nullopt;
    }
    auto* texto = o->if_contains("texto");
    auto ideas = listaDe(*o, "ideas", campoIdea);
    if (!texto || !texto->is_string() || !ideas) {
        return std::nullopt;
    }
    return json::object{{"texto", *texto}, {"ideas", std::move(*ideas)}};
}

std::optional<json::object> leerRevision(const json::value& v) {
    return depurar(v, campoRevision);
}

// The plain fields are checked first: depurar() succeeding proves that v is an object, which the
// get_object() below does not verify itself.
std::optional<json::object> leerResultado(const json::value& v, const std::set<std::string>& secciones) {
    auto limpio = depurar(v, campoResultado);
    if (!limpio) {
        return std::nullopt;
    }
    auto cambios = listaDe(v.get_object(), "cambios_guia", campoCambio);
    if (!cambios) {
        return std::nullopt;
    }
    for (auto& c : *cambios) {
        auto& o = c.as_object();
        // get_string() does no type check; it relies on campoCambio having let only a string
        // through under this key.
        if (auto* id = o.if_contains("seccion_id");
            id && !secciones.contains(std::string(id->get_string()))) {
            o.erase("seccion_id");
        }
    }
    (*limpio)["cambios_guia"] = std::move(*cambios);
    return limpio;
}

} // namespace gateway::funciones::respuestas
