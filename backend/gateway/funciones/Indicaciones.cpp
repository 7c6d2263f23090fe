/*
 * Turns rows of project data into request bodies for the model. Each public function renders its
 * own input as user turns, has sistema() join the guide, the task and the wanted reply shape into
 * one system prompt, and lets cuerpo() assemble the result. The functions keep no state and do no
 * I/O. The reply shapes given here are the counterpart of the field tables in Respuestas.cpp, so
 * the two have to change together.
 */
#include "Indicaciones.h"

#include <boost/json.hpp>

namespace gateway::funciones::indicaciones {

namespace json = boost::json;

namespace {

// Upper limit on the reply's length. A reply cut off at it is incomplete JSON, which
// jsonDelTexto() turns into nothing.
constexpr int maxTokens = 4096;

// Missing and null both give an empty string, and a string comes back without quotes. Anything
// else is serialized, so a list of two lines reads ["a","b"] in the prompt.
std::string texto(const json::object& o, std::string_view clave) {
    auto* v = o.if_contains(clave);
    if (!v || v->is_null()) {
        return {};
    }
    if (v->is_string()) {
        return std::string(v->get_string());
    }
    return json::serialize(*v);
}

// Every element must be an object, since as_object() throws otherwise. With conIds, a section with
// id 7, title Tono and content Cercano becomes "## Tono (id: 7)", then "Cercano" and a blank line.
std::string guiaEnTexto(const json::array& guia, bool conIds) {
    if (guia.empty()) {
        return "El proyecto todavía no tiene guía de contenido.\n";
    }
    std::string s;
    for (const auto& v : guia) {
        const auto& sec = v.as_object();
        s += "## " + texto(sec, "titulo");
        if (conIds) {
            s += " (id: " + texto(sec, "id") + ")";
        }
        s += "\n" + texto(sec, "contenido") + "\n\n";
    }
    return s;
}

// The reply shape goes last, after the guide and the task, with the order to answer in JSON alone,
// because the answer is parsed by a program.
std::string sistema(const std::string& proyecto, const json::array& guia, bool conIds, std::string_view tarea,
                    std::string_view forma) {
    std::string s = "Eres el asistente de contenido del equipo del proyecto «" + proyecto +
                    "» en redes sociales. Escribes en español, con el tono que pide la guía.\n\n"
                    "# Guía de contenido del proyecto\n\n" +
                    guiaEnTexto(guia, conIds) + "# Tarea\n\n";
    s.append(tarea);
    s += "\n\nResponde únicamente con un objeto JSON, sin texto antes ni después, con exactamente esta "
         "forma:\n";
    s.append(forma);
    return s;
}

// The system prompt travels in its own key, so mensajes holds only user and assistant turns.
json::object cuerpo(const std::string& modelo, std::string sistemaTexto, json::array mensajes) {
    return json::object{{"model", modelo},
                        {"max_tokens", maxTokens},
                        {"system", std::move(sistemaTexto)},
                        {"messages", std::move(mensajes)}};
}

json::object mensaje(std::string_view rol, std::string contenido) {
    return json::object{{"role", rol}, {"content", std::move(contenido)}};
}

// Keys must match campoIdea plus the outer `texto` and `ideas` that leerIdeas() requires; a key
// renamed only here would get every answer that has ideas rejected.
constexpr std::string_view formaIdeas =
    R"({"texto": "tu respuesta a la persona, en Markdown", "ideas": [{"titulo": "…", "formato": "carrusel|reel|foto|historia|video", "pilar": "…", "pedido": "qué hay que producir", "primeras_lineas": ["…"], "porque": "por qué funciona para este proyecto"}]})";

// Matches campoRevision and campoPropuesta. The choices between bars guide the model; the reader
// checks only that the value is a string.
constexpr std::string_view formaRevision =
    R"({"veredicto": "lista|ajustar|replantear", "resumen": "…", "aciertos": ["…"], "ajustes": ["…"], "propuesta": {"titulo": "…", "formato": "carrusel|reel|foto|historia|video", "pilar": "…", "pedido": "…", "primeras_lineas": ["…"], "laminas": ["texto de cada lámina"], "texto": "el texto de la publicación"}})";

// `seccion_id` is the one key the model may omit, which is why campoCambio marks it optional.
constexpr std::string_view formaAuditoria =
    R"({"resumen": "…", "funciono": ["…"], "no_funciono": ["…"], "recomendaciones": ["…"], "cambios_guia": [{"seccion_id": "id de la sección que se reescribe, u omítelo para una sección nueva", "titulo": "…", "contenido": "la sección completa en Markdown", "motivo": "…"}]})";

} // namespace

// A history of user A, user B, assistant C with the request D becomes user "A\n\nB", assistant C,
// user D. The request is added in every case, so historial should not already contain it.
json::object ideas(const std::string& modelo, const std::string& proyecto, const json::array& guia,
                   const json::array& historial, const std::string& peticion) {
    json::array mensajes;
    // The conversation so far, oldest first; the API wants user and assistant turns alternating,
    // so consecutive messages of one side are joined.
    for (const auto& v : historial) {
        const auto& m = v.as_object();
        // A row with a non-null autor_id was written by a person; a missing or null one marks the
        // assistant's turn.
        bool dePersona = m.if_contains("autor_id") && !m.at("autor_id").is_null();
        std::string rol = dePersona ? "user" : "assistant";
        std::string t = texto(m, "texto");
        // The conversation has to open with a user turn, so assistant messages ahead of the first
        // one are dropped.
        if (mensajes.empty() && rol == "assistant") {
            continue;
        }
        if (!mensajes.empty() && mensajes.back().as_object().at("role").as_string() == rol) {
            auto& previo = mensajes.back().as_object()["content"].as_string();
            previo.append("\n\n");
            previo.append(t);
        } else {
            mensajes.push_back(mensaje(rol, std::move(t)));
        }
    }
    // A history that ends with a person's message takes the request into that same turn; a
    // separate one would put two user turns in a row.
    if (!mensajes.empty() && mensajes.back().as_object().at("role").as_string() == "user") {
        auto& previo = mensajes.back().as_object()["content"].as_string();
        previo.append("\n\n");
        previo.append(peticion);
    } else {
        mensajes.push_back(mensaje("user", peticion));
    }
    return cuerpo(
        modelo,
        sistema(proyecto, guia, false,
                "Propón ideas de publicaciones que sigan la guía y respondan a lo que pide la persona. "
                "Si no pide ideas concretas, responde en `texto` y deja `ideas` vacío.",
                formaIdeas),
        std::move(mensajes));
}

json::object revision(const std::string& modelo, const std::string& proyecto, const json::array& guia,
                      const json::object& tarjeta) {
    std::string t = "Revisa esta publicación contra la guía.\n\n";
    // Only these columns of the card reach the model. An absent one still gets its line, with
    // nothing after the colon, and list columns appear as JSON arrays.
    for (auto clave : {"titulo", "estado", "formato", "pilar", "pedido", "primeras_lineas", "laminas",
                       "texto", "hashtags", "redes"}) {
        t += "- " + std::string(clave) + ": " + texto(tarjeta, clave) + "\n";
    }
    json::array mensajes{mensaje("user", std::move(t))};
    return cuerpo(
        modelo,
        sistema(proyecto, guia, false,
                "Revisa la publicación que te dan: di si está lista, qué hace bien, qué hay que ajustar "
                "y propón una versión completa mejorada.",
                formaRevision),
        std::move(mensajes));
}

// The parameter hides the function's own name inside the body.
json::object auditoria(const std::string& modelo, const std::string& proyecto, const json::array& guia,
                       const json::object& auditoria) {
    std::string t = "Auditoría «" + texto(auditoria, "titulo") + "»";
    // With neither end of the range given, the title is followed directly by the full stop.
    if (!texto(auditoria, "desde").empty() || !texto(auditoria, "hasta").empty()) {
        t += ", del " + texto(auditoria, "desde") + " al " + texto(auditoria, "hasta");
    }
    t += ".\n\nDatos del periodo:\n\n" + texto(auditoria, "datos");
    json::array mensajes{mensaje("user", std::move(t))};
    // Section ids are shown only here: the model needs them to say which section it rewrites, and
    // leerResultado() compares them with the known ones.
    return cuerpo(
        modelo,
        sistema(proyecto, guia, true,
                "Analiza las métricas y notas del periodo: qué funcionó, qué no, qué recomiendas y qué "
                "cambios a la guía propones (usa el id de la sección que reescribes).",
                formaAuditoria),
        std::move(mensajes));
}

} // namespace gateway::funciones::indicaciones
