#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace gateway::funciones {

// Strict reading of the model's answers. Each reader gives a clean object holding exactly the
// record's keys, or nothing when a required key is missing, null or of another type.
namespace respuestas {

// The text of a Messages API reply (its text blocks joined); nothing when the reply has none.
std::optional<std::string> textoDelMensaje(std::string_view cuerpo);

// The JSON value in the model's text, which may come inside a ``` fence.
std::optional<boost::json::value> jsonDelTexto(std::string_view texto);

// {texto, ideas: [IdeaPropuesta]}
std::optional<boost::json::object> leerIdeas(const boost::json::value& v);
// RevisionClaude without `fecha` (the function stamps it).
std::optional<boost::json::object> leerRevision(const boost::json::value& v);
// ResultadoAuditoria; a `seccion_id` that names none of `secciones` becomes a new-section change,
// and `aplicado` is dropped (nothing has been applied yet).
std::optional<boost::json::object> leerResultado(const boost::json::value& v,
                                                 const std::set<std::string>& secciones);

} // namespace respuestas

} // namespace gateway::funciones
