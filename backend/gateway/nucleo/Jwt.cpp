/*
 * Signs and checks compact tokens of three base64url parts joined by dots. Signing encodes header
 * and claims, then appends the HMAC-SHA256 of that text. Checking splits and decodes the parts,
 * recomputes the HMAC over the received text and reads the claims only after it matches, so expiry
 * and audience are judged on signed data. The functions share no state; the caller supplies the
 * secret and the current time.
 */
#include "nucleo/Jwt.h"

#include <array>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <optional>

namespace gateway {

namespace {

constexpr std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Returns the raw digest bytes, 32 for SHA-256, not hex; they may include zeros, hence the
// explicit length.
std::string hmac(std::string_view datos, std::string_view secreto) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int largo = 0;
    HMAC(EVP_sha256(), secreto.data(), static_cast<int>(secreto.size()),
         reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), mac.data(), &largo);
    return std::string(reinterpret_cast<const char*>(mac.data()), largo);
}

// Takes the result of if_contains directly, so a missing claim arrives as null and is refused.
bool audienciaValida(const boost::json::value* aud) {
    if (!aud) {
        return false;
    }
    if (aud->is_string()) {
        return aud->get_string() == "authenticated";
    }
    if (aud->is_array()) {
        for (const auto& v : aud->get_array()) {
            if (v.is_string() && v.get_string() == "authenticated") {
                return true;
            }
        }
    }
    return false;
}

// The error_code overload turns malformed text into an empty result instead of an exception; valid
// JSON that is not an object is refused too.
std::optional<boost::json::object> objetoJson(std::string_view texto) {
    boost::system::error_code ec;
    auto v = boost::json::parse(texto, ec);
    if (ec || !v.is_object()) {
        return std::nullopt;
    }
    return std::move(v.get_object());
}

} // namespace

std::string Jwt::base64Url(std::string_view datos) {
    std::string salida;
    salida.reserve((datos.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the unsigned cast a byte such as 0xFF could be sign-extended and spill into its
    // neighbours' bits when they are joined.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(datos[k]); };
    for (; i + 2 < datos.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit digits: "Man" gives 19, 22, 5, 46, written
        // "TWFu".
        const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        salida += alfabeto[(n >> 18) & 63];
        salida += alfabeto[(n >> 12) & 63];
        salida += alfabeto[(n >> 6) & 63];
        salida += alfabeto[n & 63];
    }
    if (datos.size() - i == 1) {
        // One leftover byte needs two digits, the second padded with four zero bits; no "=" is
        // written.
        const unsigned n = byte(i) << 16;
        salida += alfabeto[(n >> 18) & 63];
        salida += alfabeto[(n >> 12) & 63];
    } else if (datos.size() - i == 2) {
        const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8);
        salida += alfabeto[(n >> 18) & 63];
        salida += alfabeto[(n >> 12) & 63];
        salida += alfabeto[(n >> 6) & 63];
    }
    return salida;
}

// Padding and any other character outside the alphabet are refused; on false, the output may hold
// the part decoded so far.
bool Jwt::desdeBase64Url(std::string_view texto, std::string& salida) {
    salida.clear();
    unsigned acumulado = 0;
    int bits = 0;
    for (char c : texto) {
        const auto pos = alfabeto.find(c);
        if (pos == std::string_view::npos) {
            return false;
        }
        // Old high bits may shift out of the accumulator harmlessly: at most 12 low bits are still
        // pending here.
        acumulado = (acumulado << 6) | static_cast<unsigned>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            salida += static_cast<char>((acumulado >> bits) & 0xFF);
        }
    }
    // A single digit left over carries six bits, too few for a byte; remainders of 2 and 3 yield
    // one and two bytes.
    return texto.size() % 4 != 1;
}

// Adds no claims of its own: without a numeric exp and a fitting aud, the token it makes will fail
// verificar.
std::string Jwt::firmar(const boost::json::object& claims, std::string_view secreto) {
    const std::string cuerpo =
        base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64Url(boost::json::serialize(claims));
    return cuerpo + "." + base64Url(hmac(cuerpo, secreto));
}

std::variant<boost::json::object, Jwt::Fallo> Jwt::verificar(std::string_view token, std::string_view secreto,
                                                             std::int64_t ahora) {
    const auto p1 = token.find('.');
    // With no first dot, npos carries over, so the next test covers both a missing dot and a third
    // one.
    const auto p2 = p1 == std::string_view::npos ? p1 : token.find('.', p1 + 1);
    if (p2 == std::string_view::npos || token.find('.', p2 + 1) != std::string_view::npos) {
        return Fallo::Formato;
    }
    std::string cabecera, carga, firma;
    if (!desdeBase64Url(token.substr(0, p1), cabecera) ||
        !desdeBase64Url(token.substr(p1 + 1, p2 - p1 - 1), carga) ||
        !desdeBase64Url(token.substr(p2 + 1), firma)) {
        return Fallo::Formato;
    }
    auto cab = objetoJson(cabecera);
    if (!cab) {
        return Fallo::Formato;
    }
    const auto* alg = cab->if_contains("alg");
    // The algorithm is fixed here, never chosen by the token.
    if (!alg || !alg->is_string() || alg->get_string() != "HS256") {
        return Fallo::Firma;
    }
    // Covers the header and payload exactly as received, since serialising them again could change
    // the bytes.
    const std::string esperada = hmac(token.substr(0, p2), secreto);
    // Sizes are compared first because CRYPTO_memcmp reads that many bytes from both; its time
    // does not reveal where they differ.
    if (firma.size() != esperada.size() || CRYPTO_memcmp(firma.data(), esperada.data(), firma.size()) != 0) {
        return Fallo::Firma;
    }
    auto claims = objetoJson(carga);
    if (!claims) {
        return Fallo::Formato;
    }
    const auto* vencimiento = claims->if_contains("exp");
    // A token without a numeric expiry counts as expired.
    if (!vencimiento || !vencimiento->is_number()) {
        return Fallo::Caducado;
    }
    boost::system::error_code ec;
    const double vence = vencimiento->to_number<double>(ec);
    // The expiry second itself is too late: exp 1000 fails at 1000 and passes at 999.
    if (ec || vence <= static_cast<double>(ahora)) {
        return Fallo::Caducado;
    }
    if (!audienciaValida(claims->if_contains("aud"))) {
        return Fallo::Audiencia;
    }
    return std::move(*claims);
}

} // namespace gateway
