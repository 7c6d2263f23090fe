/*
 * Checks and reshapes text for the sign-in code: addresses, passwords, redirect targets, query
 * parameters, comma lists and digests. The functions keep no state and depend only on their
 * arguments, so they can be called in any order and from any thread. The URL builders share
 * codificarComponente, and the address check leans on the two local helpers.
 */
#include "ReglasAuth.h"

#include <algorithm>
#include <cctype>
#include <openssl/sha.h>

namespace gateway::auth {

namespace {

// The cast is needed because isalnum is undefined for a negative char, which bytes above 127 can
// be.
bool letraODigito(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool dominioValido(std::string_view dominio) {
    // 253 and, below, 63 are the DNS limits for a name and a label.
    if (dominio.empty() || dominio.size() > 253 || dominio.find('.') == std::string_view::npos)
        return false;
    std::size_t inicio = 0;
    std::string_view ultima;
    // The <= lets the loop see the empty label after a final dot, so "a.com." is refused; without
    // one, inicio ends at size + 1 and the loop stops.
    while (inicio <= dominio.size()) {
        auto fin = dominio.find('.', inicio);
        if (fin == std::string_view::npos)
            fin = dominio.size();
        auto etiqueta = dominio.substr(inicio, fin - inicio);
        if (etiqueta.empty() || etiqueta.size() > 63 || etiqueta.front() == '-' || etiqueta.back() == '-' ||
            !std::all_of(etiqueta.begin(), etiqueta.end(),
                         [](char c) { return letraODigito(c) || c == '-'; }))
            return false;
        ultima = etiqueta;
        inicio = fin + 1;
    }
    // The last label must be letters only, which rules out numeric addresses such as 10.0.0.1.
    return ultima.size() >= 2 && std::all_of(ultima.begin(), ultima.end(), [](char c) {
               return std::isalpha(static_cast<unsigned char>(c)) != 0;
           });
}

} // namespace

bool ReglasAuth::correoValido(std::string_view correo) {
    auto arroba = correo.find('@');
    // Refusing '@' in first place also guarantees a non-empty local part for front() and back()
    // below.
    if (correo.size() > 254 || arroba == std::string_view::npos || arroba == 0 ||
        correo.find('@', arroba + 1) != std::string_view::npos)
        return false;
    auto local = correo.substr(0, arroba);
    constexpr std::string_view especiales = ".!#$%&'*+/=?^_`{|}~-";
    // Dots may only separate: ".a", "a." and "a..b" are refused. Quoted local parts are not
    // accepted.
    bool localBueno = local.size() <= 64 && local.front() != '.' && local.back() != '.' &&
                      local.find("..") == std::string_view::npos &&
                      std::all_of(local.begin(), local.end(), [&](char c) {
                          return letraODigito(c) || especiales.find(c) != std::string_view::npos;
                      });
    return localBueno && dominioValido(correo.substr(arroba + 1));
}

// Works byte by byte. In the default "C" locale only A to Z change, and the bytes of accented
// UTF-8 letters stay as they are.
std::string ReglasAuth::minusculas(std::string_view texto) {
    std::string salida(texto);
    std::transform(salida.begin(), salida.end(), salida.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return salida;
}

bool ReglasAuth::claveSuficiente(std::string_view clave) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "ñandú" takes 7 bytes but
    // counts 5, so it is too short for a minimum of 6.
    std::size_t caracteres = std::count_if(
        clave.begin(), clave.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return caracteres >= largoMinimoClave;
}

std::optional<std::string> ReglasAuth::claveInadmisible(std::string_view clave) {
    if (clave.find('\0') != std::string_view::npos)
        return "Password cannot contain a NUL character";
    // Bytes, not characters: 40 times "ñ" is 80 bytes and is refused.
    if (clave.size() > largoMaximoClave)
        return "Password cannot be longer than 72 bytes";
    return std::nullopt;
}

std::string ReglasAuth::destinoPermitido(std::string_view pedido, const std::vector<std::string>& permitidos,
                                         const std::string& sitio) {
    auto debajo = [&](std::string_view base) {
        if (base.empty() || pedido.substr(0, base.size()) != base)
            return false;
        if (pedido.size() == base.size())
            return true;
        // In range, because `pedido` starts with `base` and their sizes differ, so it is longer.
        char siguiente = pedido[base.size()];
        return base.back() == '/' || siguiente == '/' || siguiente == '?' || siguiente == '#';
    };
    if (!pedido.empty() && (debajo(sitio) || std::any_of(permitidos.begin(), permitidos.end(), debajo)))
        return std::string(pedido);
    return sitio;
}

std::string ReglasAuth::conParametro(std::string url, std::string_view nombre, std::string_view valor) {
    std::string fragmento;
    // "x#f" with a=b becomes "x?a=b#f", and a second call with c=d gives "x?a=b&c=d#f". A
    // parameter of the same name already in the URL is kept, not replaced.
    if (auto almohadilla = url.find('#'); almohadilla != std::string::npos) {
        fragmento = url.substr(almohadilla);
        url.resize(almohadilla);
    }
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += codificarComponente(nombre);
    url += '=';
    url += codificarComponente(valor);
    return url + fragmento;
}

std::vector<std::string> ReglasAuth::lista(std::string_view texto) {
    std::vector<std::string> salida;
    std::size_t inicio = 0;
    // " a, ,b" gives "a" and "b". An empty text makes one pass, whose empty item is dropped, and
    // the list stays empty.
    while (inicio <= texto.size()) {
        auto fin = std::min(texto.find(',', inicio), texto.size());
        auto item = texto.substr(inicio, fin - inicio);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
            item.remove_prefix(1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
            item.remove_suffix(1);
        if (!item.empty())
            salida.emplace_back(item);
        inicio = fin + 1;
    }
    return salida;
}

std::string ReglasAuth::codificarComponente(std::string_view texto) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string salida;
    // The unsigned type keeps c >> 4 between 0 and 15, a valid index into hex. A blank becomes %20
    // rather than '+', and "ñ" becomes %C3%B1.
    for (unsigned char c : texto) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            salida += static_cast<char>(c);
        } else {
            salida += '%';
            salida += hex[c >> 4];
            salida += hex[c & 15];
        }
    }
    return salida;
}

std::string ReglasAuth::sha256Hex(std::string_view texto) {
    unsigned char resumen[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), resumen);
    static constexpr char hex[] = "0123456789abcdef";
    std::string salida;
    // Two digits per byte, high half first, so the result is 64 characters long.
    for (unsigned char b : resumen) {
        salida += hex[b >> 4];
        salida += hex[b & 15];
    }
    return salida;
}

} // namespace gateway::auth
