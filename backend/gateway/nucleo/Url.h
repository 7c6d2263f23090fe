#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gateway {

// Percent-decoding of URL parts; `+` is a space in a query. nullopt for a broken escape.
std::optional<std::string> decodificarUrl(std::string_view texto, bool esConsulta);

// The pairs of a query string (without '?'), decoded, in order. nullopt for a broken escape.
std::optional<std::vector<std::pair<std::string, std::string>>> parametrosConsulta(std::string_view consulta);

// Splits a request target into its path and its query (without '?').
std::pair<std::string_view, std::string_view> dividirDestino(std::string_view destino);

} // namespace gateway
