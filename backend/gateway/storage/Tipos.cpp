/*
 * Reduces a Content-Type value to its bare media type and decides from that, against a fixed list,
 * whether an object may be shown inline.
 */
#include "storage/Tipos.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace gateway::storage {

std::string tipoBase(std::string_view tipo) {
    // Without a semicolon find gives npos, and substr then keeps the whole value.
    tipo = tipo.substr(0, tipo.find(';'));
    while (!tipo.empty() && (tipo.back() == ' ' || tipo.back() == '\t')) {
        tipo.remove_suffix(1);
    }
    std::string base(tipo);
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return base;
}

bool tipoEnLinea(std::string_view tipo) {
    // Leaves out image/svg+xml and text/html, which can carry script. Entries must be in lower
    // case, as tipoBase lower-cases what is compared.
    static constexpr std::array<std::string_view, 12> seguros{
        "image/jpeg", "image/png",       "image/gif",  "image/webp",   "image/avif",
        "image/bmp",  "image/heic",      "image/heif", "image/x-icon", "image/vnd.microsoft.icon",
        "text/plain", "application/json"};
    const auto base = tipoBase(tipo);
    return std::find(seguros.begin(), seguros.end(), base) != seguros.end();
}

} // namespace gateway::storage
