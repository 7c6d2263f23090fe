#include "rest/CuerpoJson.h"

#include <algorithm>

namespace gateway::rest {

void escaparJson(std::string& destino, std::string_view texto) {
    static constexpr char hex[] = "0123456789abcdef";
    destino += '"';
    std::size_t tramo = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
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
    // Each key written once as `"name":`, then copied into every row.
    std::vector<std::string> prefijos;
    prefijos.reserve(claves.size());
    std::size_t porFila = 2;
    for (const auto& k : claves) {
        std::string p;
        escaparJson(p, k.nombre);
        p += ':';
        porFila += p.size() + 3; // comma and a string's quotes
        prefijos.push_back(std::move(p));
    }
    const int nf = filas.filas();
    const int nc = std::min(filas.columnas(), static_cast<int>(claves.size()));
    std::size_t valores = 0;
    for (int f = 0; f < nf; ++f) {
        for (int c = 0; c < nc; ++c) {
            valores += filas.nulo(f, c) ? 4 : filas.valor(f, c).size();
        }
    }
    std::string cuerpo;
    // Room for a few escapes too, so one allocation is the usual case.
    cuerpo.reserve(2 + valores + valores / 16 + porFila * static_cast<std::size_t>(nf));
    if (!unObjeto) {
        cuerpo += '[';
    }
    for (int f = 0; f < nf; ++f) {
        if (f) {
            cuerpo += ',';
        }
        cuerpo += '{';
        for (int c = 0; c < nc; ++c) {
            if (c) {
                cuerpo += ',';
            }
            const auto k = static_cast<std::size_t>(c);
            cuerpo += prefijos[k];
            if (filas.nulo(f, c)) {
                cuerpo += "null";
            } else if (claves[k].texto) {
                escaparJson(cuerpo, filas.valor(f, c));
            } else {
                cuerpo += filas.valor(f, c);
            }
        }
        cuerpo += '}';
    }
    if (!unObjeto) {
        cuerpo += ']';
    }
    return cuerpo;
}

} // namespace gateway::rest
