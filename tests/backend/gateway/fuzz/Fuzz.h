#pragma once

// Shared by the fuzz targets.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace fuzz {

// A broken rule stops the target, which libFuzzer reports with the input that broke it.
inline void comprobar(bool condicion) {
    if (!condicion) {
        std::abort();
    }
}

// An input whose first byte picks what to try with the rest.
struct Entrada {
    std::uint8_t modo;
    std::string_view texto;
};

inline std::optional<Entrada> entrada(const std::uint8_t* datos, std::size_t largo) {
    if (largo < 1) {
        return std::nullopt;
    }
    return Entrada{datos[0], std::string_view(reinterpret_cast<const char*>(datos + 1), largo - 1)};
}

// The text up to the next newline; `resto` keeps what follows it.
inline std::string_view linea(std::string_view& resto) {
    const auto fin = resto.find('\n');
    const auto l = resto.substr(0, fin);
    resto = fin == std::string_view::npos ? std::string_view{} : resto.substr(fin + 1);
    return l;
}

} // namespace fuzz
