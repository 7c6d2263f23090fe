#include "rest/CuerpoJson.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace gateway::rest {

namespace {

constexpr std::uint64_t unos = 0x0101010101010101ULL;
constexpr std::uint64_t altos = 0x8080808080808080ULL;

// Whether any of the eight bytes needs escaping: below 0x20, a quote or a backslash. Exact for each word
// (bytes of 0x80 and up are never flagged), so only words that hold such a byte are looked at one by one.
bool requiereEscape(std::uint64_t x) {
    const auto cero = [](std::uint64_t v) { return (v - unos) & ~v & altos; };
    const std::uint64_t control = (x - unos * 0x20) & ~x & altos;
    return (control | cero(x ^ (unos * '"')) | cero(x ^ (unos * '\\'))) != 0;
}

// Where the first byte to escape is at or after `i`, or the end.
std::size_t siguienteEscape(std::string_view texto, std::size_t i) {
    for (; i + 8 <= texto.size(); i += 8) {
        std::uint64_t palabra;
        std::memcpy(&palabra, texto.data() + i, 8);
        if (requiereEscape(palabra)) {
            break;
        }
    }
    for (; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x20 || c == '"' || c == '\\') {
            return i;
        }
    }
    return i;
}

} // namespace

void escaparJson(std::string& destino, std::string_view texto) {
    static constexpr char hex[] = "0123456789abcdef";
    destino += '"';
    std::size_t tramo = 0;
    for (std::size_t i = siguienteEscape(texto, 0); i < texto.size(); i = siguienteEscape(texto, i + 1)) {
        const auto c = static_cast<unsigned char>(texto[i]);
        destino.append(texto.data() + tramo, i - tramo);
        tramo = i + 1;
        switch (c) {
        case '"':
            destino += "\\\"";
            break;
        case '\\':
            destino += "\\\\";
            break;
        case '\n':
            destino += "\\n";
            break;
        case '\r':
            destino += "\\r";
            break;
        case '\t':
            destino += "\\t";
            break;
        case '\b':
            destino += "\\b";
            break;
        case '\f':
            destino += "\\f";
            break;
        default:
            destino += "\\u00";
            destino += hex[c >> 4];
            destino += hex[c & 0xf];
        }
    }
    destino.append(texto.data() + tramo, texto.size() - tramo);
    destino += '"';
}

std::string cuerpoJson(const ResultadoBd& filas, const std::vector<ClaveJson>& claves, bool unObjeto) {
    const int nf = filas.filas();
    const int nc = std::min(filas.columnas(), static_cast<int>(claves.size()));
    // Each key written once with what comes before it (`{"name":` for the first, `,"name":` for the
    // others), then copied into every row.
    std::vector<std::string> prefijos;
    prefijos.reserve(static_cast<std::size_t>(nc));
    std::size_t porFila = 1;
    for (int c = 0; c < nc; ++c) {
        std::string p(1, c == 0 ? '{' : ',');
        escaparJson(p, claves[static_cast<std::size_t>(c)].nombre);
        p += ':';
        porFila += p.size() + 4; // a string's quotes, or the 4 of null
        prefijos.push_back(std::move(p));
    }
    std::size_t valores = 0;
    for (int f = 0; f < nf; ++f) {
        for (int c = 0; c < nc; ++c) {
            valores += filas.longitud(f, c);
        }
    }
    std::string cuerpo;
    // Room for a few escapes too, so one allocation is the usual case.
    cuerpo.reserve(2 + valores + valores / 16 + (porFila + 1) * static_cast<std::size_t>(nf));
    if (!unObjeto) {
        cuerpo += '[';
    }
    for (int f = 0; f < nf; ++f) {
        if (f) {
            cuerpo += ',';
        }
        for (int c = 0; c < nc; ++c) {
            const auto k = static_cast<std::size_t>(c);
            cuerpo += prefijos[k];
            const std::string_view v = filas.valor(f, c);
            // libpq gives a NULL as an empty value: only an empty one needs asking.
            if (v.empty() && filas.nulo(f, c)) {
                cuerpo += "null";
            } else if (claves[k].texto) {
                escaparJson(cuerpo, v);
            } else {
                cuerpo += v;
            }
        }
        cuerpo += nc ? "}" : "{}";
    }
    if (!unObjeto) {
        cuerpo += ']';
    }
    return cuerpo;
}

} // namespace gateway::rest
