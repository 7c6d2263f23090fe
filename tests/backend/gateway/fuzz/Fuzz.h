#pragma once

// Shared by the fuzz targets.

#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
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

// What a JSON value written and read again by this Boost.JSON keeps: every key, string, boolean and integer
// exactly, and each double to within a few steps of its last bit. Its reader does not round a long decimal
// exactly, so a double written in its shortest form may read back as a neighbour, and that one again as
// another; a check that asks for the very same double fails on such inputs at random.
inline bool mismoJson(const boost::json::value& a, const boost::json::value& b) {
    if (a.is_double() && b.is_double()) {
        const double x = a.get_double(), y = b.get_double();
        return x == y || std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y));
    }
    if (a.is_array() && b.is_array()) {
        const auto &x = a.get_array(), &y = b.get_array();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), mismoJson);
    }
    if (a.is_object() && b.is_object()) {
        const auto &x = a.get_object(), &y = b.get_object();
        return x.size() == y.size() && std::all_of(x.begin(), x.end(), [&](const auto& par) {
                   const auto* otro = y.if_contains(par.key());
                   return otro && mismoJson(par.value(), *otro);
               });
    }
    return a == b;
}

// False when a number somewhere in the value is out of a double's range: this Boost.JSON reads it as an
// infinity, which it then writes as "Infinity", no JSON at all. The gateway never writes back such a value
// from a client; only values without one are asked to survive a round trip.
inline bool finito(const boost::json::value& v) {
    if (v.is_double()) {
        return std::isfinite(v.get_double());
    }
    if (const auto* a = v.if_array()) {
        return std::all_of(a->begin(), a->end(), finito);
    }
    if (const auto* o = v.if_object()) {
        return std::all_of(o->begin(), o->end(), [](const auto& par) { return finito(par.value()); });
    }
    return true;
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
