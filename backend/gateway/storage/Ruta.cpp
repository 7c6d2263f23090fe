/*
 * Turns the tail of a request target into a bucket and an object path, or nothing if either breaks
 * a rule. leerRuta splits at the first slash, checks the bucket as it came and hands the rest to
 * rutaObjeto, which decodes it and then checks it segment by segment.
 */
#include "storage/Ruta.h"

#include "nucleo/Url.h"

#include <cctype>

namespace gateway::storage {

namespace {

constexpr std::size_t rutaMaxima = 1024;
constexpr std::size_t segmentoMaximo = 255;

bool caracterSeguro(unsigned char c) {
    if (std::isalnum(c)) {
        return true;
    }
    switch (c) {
    case ' ':
    case '-':
    case '_':
    case '.':
    case ',':
    case '(':
    case ')':
    case '+':
    case '=':
    case '@':
    case '~':
    case '!':
        return true;
    default:
        return false;
    }
}

} // namespace

bool cubetaValida(std::string_view nombre) {
    if (nombre.empty() || nombre.size() > 63) {
        return false;
    }
    for (unsigned char c : nombre) {
        if (!(std::islower(c) || std::isdigit(c) || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> rutaObjeto(std::string_view texto) {
    // Decoding comes before the checks, so %2e%2e is refused as ".." and %2F splits segments like
    // a plain slash. The size limits count decoded bytes.
    auto ruta = decodificarUrl(texto, false);
    if (!ruta || ruta->empty() || ruta->size() > rutaMaxima) {
        return std::nullopt;
    }
    std::size_t inicio = 0;
    while (true) {
        auto fin = ruta->find('/', inicio);
        std::string_view seg =
            std::string_view(*ruta).substr(inicio, fin == std::string::npos ? fin : fin - inicio);
        // A leading, doubled or trailing slash gives an empty segment: "a/" yields "a" and then
        // "".
        if (seg.empty() || seg == "." || seg == ".." || seg.size() > segmentoMaximo) {
            return std::nullopt;
        }
        for (unsigned char c : seg) {
            if (!caracterSeguro(c)) {
                return std::nullopt;
            }
        }
        if (fin == std::string::npos) {
            break;
        }
        inicio = fin + 1;
    }
    return ruta;
}

std::optional<Ruta> leerRuta(std::string_view texto) {
    auto barra = texto.find('/');
    if (barra == std::string_view::npos) {
        return std::nullopt;
    }
    // Not decoded, so a percent sign in the bucket name fails the check.
    std::string_view cubeta = texto.substr(0, barra);
    if (!cubetaValida(cubeta)) {
        return std::nullopt;
    }
    auto objeto = rutaObjeto(texto.substr(barra + 1));
    if (!objeto) {
        return std::nullopt;
    }
    return Ruta{std::string(cubeta), std::move(*objeto)};
}

} // namespace gateway::storage
