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

namespace {

// What `escaparJson` adds to a text beyond its own bytes: its quotes and each escape's extra bytes.
std::size_t extraDeEscape(std::string_view texto) {
    std::size_t extra = 2;
    for (std::size_t i = siguienteEscape(texto, 0); i < texto.size(); i = siguienteEscape(texto, i + 1)) {
        switch (texto[i]) {
        case '"':
        case '\\':
        case '\n':
        case '\r':
        case '\t':
        case '\b':
        case '\f':
            extra += 1;
            break;
        default:
            extra += 5; // \u00XX
        }
    }
    return extra;
}

} // namespace

EscritorFilas::EscritorFilas(const ResultadoBd& filas, const std::vector<ClaveJson>& claves, bool unObjeto)
    : filas_(filas), claves_(claves), unObjeto_(unObjeto), nf_(filas_.filas()),
      nc_(std::min(filas_.columnas(), static_cast<int>(claves_.size()))) {
    // Each key written once with what comes before it (`{"name":` for the first, `,"name":` for the
    // others), then copied into every row.
    prefijos_.reserve(static_cast<std::size_t>(nc_));
    std::size_t porFila = nc_ ? 1 : 2; // "}", or "{}"
    for (int c = 0; c < nc_; ++c) {
        std::string p(1, c == 0 ? '{' : ',');
        escaparJson(p, claves_[static_cast<std::size_t>(c)].nombre);
        p += ':';
        porFila += p.size();
        prefijos_.push_back(std::move(p));
    }
    porFila_ = porFila;
    std::size_t valores = 0;
    for (int f = 0; f < nf_; ++f) {
        for (int c = 0; c < nc_; ++c) {
            valores += filas_.longitud(f, c);
        }
    }
    // Room for a few escapes and the NULLs too, so that one allocation is the usual case.
    aproximado_ = 2 + valores + valores / 16 +
                  (porFila + 4 * static_cast<std::size_t>(nc_) + 1) * static_cast<std::size_t>(nf_);
}

std::size_t EscritorFilas::largo() const {
    std::size_t largo = unObjeto_ ? 0 : 2;
    if (nf_ > 0) {
        largo += (porFila_ + 1) * static_cast<std::size_t>(nf_) - 1; // the commas between rows
    }
    for (int f = 0; f < nf_; ++f) {
        for (int c = 0; c < nc_; ++c) {
            const std::string_view v = filas_.valor(f, c);
            if (v.empty() && filas_.nulo(f, c)) {
                largo += 4;
            } else {
                largo += v.size() + (claves_[static_cast<std::size_t>(c)].texto ? extraDeEscape(v) : 0);
            }
        }
    }
    return largo;
}

bool EscritorFilas::siguiente(std::string& destino, std::size_t hasta) {
    if (fila_ > nf_) {
        return false;
    }
    if (fila_ < 0) {
        if (!unObjeto_) {
            destino += '[';
        }
        fila_ = 0;
    }
    for (; fila_ < nf_ && destino.size() < hasta; ++fila_) {
        if (fila_) {
            destino += ',';
        }
        for (int c = 0; c < nc_; ++c) {
            const auto k = static_cast<std::size_t>(c);
            destino += prefijos_[k];
            const std::string_view v = filas_.valor(fila_, c);
            // libpq gives a NULL as an empty value: only an empty one needs asking.
            if (v.empty() && filas_.nulo(fila_, c)) {
                destino += "null";
            } else if (claves_[k].texto) {
                escaparJson(destino, v);
            } else {
                destino += v;
            }
        }
        destino += nc_ ? "}" : "{}";
    }
    if (fila_ == nf_) {
        if (!unObjeto_) {
            destino += ']';
        }
        ++fila_;
    }
    return true;
}

std::string EscritorFilas::entero() {
    std::string r;
    r.reserve(aproximado_);
    siguiente(r, std::string::npos);
    return r;
}

std::string cuerpoJson(const ResultadoBd& filas, const std::vector<ClaveJson>& claves, bool unObjeto) {
    return EscritorFilas(filas, claves, unObjeto).entero();
}

bool CuerpoFilas::siguiente(std::string& trozo) {
    // Pieces this large leave in few writes, and the first of them soon.
    constexpr std::size_t tamanoDeTrozo = 256 * 1024;
    trozo.clear();
    escritor_.siguiente(trozo, tamanoDeTrozo);
    return true;
}

} // namespace gateway::rest
