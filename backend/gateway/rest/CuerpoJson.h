#pragma once

#include "nucleo/ConexionBd.h"
#include "rest/Constructor.h"

#include <string>
#include <string_view>

namespace gateway::rest {

// Appends `texto` as a JSON string: quote, backslash and control characters escaped, UTF-8 as it is.
void escaparJson(std::string& destino, std::string_view texto);

// The body of rows read as they are: a JSON array of objects, or the one object when `unObjeto`.
std::string cuerpoJson(const ResultadoBd& filas, const std::vector<ClaveJson>& claves, bool unObjeto);

} // namespace gateway::rest
