/*
 * Splits a request target into path and query and turns percent-encoded text into plain bytes; a
 * query is cut at & and = first and each piece decoded afterwards, so an encoded separator stays
 * part of its key or value.
 */
#include "nucleo/Url.h"

namespace gateway {

namespace {
// The digit's value from 0 to 15, or -1 for a character that is not hexadecimal; both letter cases
// count.
int hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

std::optional<std::string> decodificarUrl(std::string_view texto, bool esConsulta) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '%') {
            // A % needs two characters after it: "%4" has size 2, so 0 + 2 >= 2 refuses it before
            // hex could read past the end.
            if (i + 2 >= texto.size()) {
                return std::nullopt;
            }
            const int a = hex(texto[i + 1]);
            const int b = hex(texto[i + 2]);
            if (a < 0 || b < 0) {
                return std::nullopt;
            }
            // "%2F" gives 2 * 16 + 15 = 47, a slash.
            salida += static_cast<char>(a * 16 + b);
            i += 2;
        } else if (c == '+' && esConsulta) {
            salida += ' ';
        } else {
            salida += c;
        }
    }
    return salida;
}

std::optional<std::vector<std::pair<std::string, std::string>>>
parametrosConsulta(std::string_view consulta) {
    std::vector<std::pair<std::string, std::string>> pares;
    while (!consulta.empty()) {
        const auto amp = consulta.find('&');
        const std::string_view par = consulta.substr(0, amp);
        consulta = amp == std::string_view::npos ? std::string_view{} : consulta.substr(amp + 1);
        if (par.empty()) {
            continue;
        }
        const auto igual = par.find('=');
        auto clave = decodificarUrl(par.substr(0, igual), true);
        // A pair without =, such as "a" in "a&b=1", gets an empty value instead of failing.
        auto valor = decodificarUrl(
            igual == std::string_view::npos ? std::string_view{} : par.substr(igual + 1), true);
        if (!clave || !valor) {
            return std::nullopt;
        }
        pares.emplace_back(std::move(*clave), std::move(*valor));
    }
    return pares;
}

std::pair<std::string_view, std::string_view> dividirDestino(std::string_view destino) {
    const auto q = destino.find('?');
    if (q == std::string_view::npos) {
        return {destino, {}};
    }
    // Both parts are views into the caller's text, so they last only as long as it does. Later
    // question marks stay in the query.
    return {destino.substr(0, q), destino.substr(q + 1)};
}

} // namespace gateway
