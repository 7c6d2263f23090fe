#pragma once

#include <string>
#include <string_view>

namespace gateway::storage {

// The media type of a Content-Type value, lower-cased, without its parameters.
std::string tipoBase(std::string_view tipo);

// Whether a browser shows a public object of this type without running anything in it: raster
// images, plain text and JSON. Anything else is served as an attachment.
bool tipoEnLinea(std::string_view tipo);

} // namespace gateway::storage
