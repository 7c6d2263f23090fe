#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gateway::storage {

// A bucket name and an object path inside it, both checked before anything touches the disk.
struct Ruta {
    std::string cubeta;
    std::string objeto; // segments joined by '/'

    // The first segment of the object path: the folder that names its owner in "fotos".
    std::string carpeta() const { return objeto.substr(0, objeto.find('/')); }
};

// A bucket name: lower-case letters, digits, '-' and '_'.
bool cubetaValida(std::string_view nombre);

// A path of one or more segments; refuses empty segments, "." and "..", backslashes, control
// characters and anything past a safe set (letters, digits, space and -_.,()+=@~!).
// `texto` is the percent-encoded path as it came in the request target.
std::optional<std::string> rutaObjeto(std::string_view texto);

// "<bucket>/<path>" from a request target's tail.
std::optional<Ruta> leerRuta(std::string_view texto);

} // namespace gateway::storage
