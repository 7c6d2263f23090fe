/*
 * Checks an OpenID Connect identity token and hands back its claims, or the first reason for
 * refusing it. The token is split and decoded, a key is looked up by the header's kid and alg, the
 * signature is checked over the text as received, and only then are issuer, audience, expiry,
 * nonce and subject compared with what the caller expects. Nothing is kept between calls: keys,
 * expected values and the current time all come in as arguments.
 */
#include "VerificadorIdToken.h"

#include "nucleo/Jwt.h"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <memory>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>

namespace gateway::auth {

namespace {

struct Partes {
    boost::json::object cabecera;
    boost::json::object claims;
    // Header and claims still in base64url with the dot between them, because the signature covers
    // those exact characters and not the decoded JSON.
    std::string firmado;
    std::string firma;
};

std::optional<boost::json::object> objeto(std::string_view base64) {
    std::string texto;
    if (!Jwt::desdeBase64Url(base64, texto))
        return std::nullopt;
    boost::system::error_code ec;
    auto valor = boost::json::parse(texto, ec);
    if (ec || !valor.is_object())
        return std::nullopt;
    return std::move(valor.as_object());
}

// Accepts exactly two dots. For "aa.bb.cc", p1 is 2 and p2 is 5, so the signed text is "aa.bb" and
// the signature is decoded from "cc". With no first dot, p2 takes npos too and the token is
// refused.
std::optional<Partes> separar(std::string_view token) {
    auto p1 = token.find('.');
    auto p2 = p1 == std::string_view::npos ? p1 : token.find('.', p1 + 1);
    if (p2 == std::string_view::npos || token.find('.', p2 + 1) != std::string_view::npos)
        return std::nullopt;
    auto cabecera = objeto(token.substr(0, p1));
    auto claims = objeto(token.substr(p1 + 1, p2 - p1 - 1));
    Partes partes;
    if (!cabecera || !claims || !Jwt::desdeBase64Url(token.substr(p2 + 1), partes.firma))
        return std::nullopt;
    partes.cabecera = std::move(*cabecera);
    partes.claims = std::move(*claims);
    partes.firmado = std::string(token.substr(0, p2));
    return partes;
}

// A missing claim and one that is not a string both come back as an empty string, so callers must
// treat empty as absent.
std::string texto(const boost::json::object& o, std::string_view nombre) {
    const auto* v = o.if_contains(nombre);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// JWS carries ECDSA signatures as r‖s; OpenSSL verifies DER.
std::optional<std::string> firmaDer(const std::string& crudo) {
    if (crudo.size() != 64)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(crudo.data());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> firma(ECDSA_SIG_new(), &ECDSA_SIG_free);
    BIGNUM* r = BN_bin2bn(bytes, 32, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On every failing path here
    // they still belong to this function and must be freed; BN_free accepts null.
    if (!firma || !r || !s || !ECDSA_SIG_set0(firma.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        return std::nullopt;
    }
    // The first call only measures the DER length, which varies with the values of r and s. The
    // second writes the bytes and advances the pointer it is given, hence the separate variable.
    int largo = i2d_ECDSA_SIG(firma.get(), nullptr);
    if (largo <= 0)
        return std::nullopt;
    std::string der(static_cast<std::size_t>(largo), '\0');
    auto* salida = reinterpret_cast<unsigned char*>(der.data());
    i2d_ECDSA_SIG(firma.get(), &salida);
    return der;
}

// EVP_DigestVerify returns 0 for a mismatch and may return a negative value for other errors, so
// only an exact 1 counts as valid.
bool firmaValida(const EVP_PKEY* clave, const std::string& firmado, const std::string& firma) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, const_cast<EVP_PKEY*>(clave)) ==
               1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(firma.data()), firma.size(),
                            reinterpret_cast<const unsigned char*>(firmado.data()), firmado.size()) == 1;
}

// The aud claim may be a single string or an array; one match with our ids is enough, and array
// elements that are not strings are ignored.
bool audienciaAceptada(const boost::json::value* aud, const std::vector<std::string>& nuestras) {
    auto nuestra = [&](const boost::json::value& v) {
        return v.is_string() && std::find(nuestras.begin(), nuestras.end(), v.as_string()) != nuestras.end();
    };
    if (!aud)
        return false;
    if (aud->is_array())
        return std::any_of(aud->as_array().begin(), aud->as_array().end(), nuestra);
    return nuestra(*aud);
}

} // namespace

// Reads the header without checking the signature, so the result serves only to choose a key.
// Claims and signature must decode too, or the answer is nullopt.
std::optional<std::string> VerificadorIdToken::kid(std::string_view token) {
    auto partes = separar(token);
    if (!partes)
        return std::nullopt;
    return texto(partes->cabecera, "kid");
}

std::variant<boost::json::object, VerificadorIdToken::Fallo>
VerificadorIdToken::verificar(std::string_view token, const ClavesJwks& claves,
                              const ExpectativaIdToken& esperado) {
    auto partes = separar(token);
    if (!partes)
        return Fallo::Formato;
    auto alg = texto(partes->cabecera, "alg");
    // The token names its own algorithm, so anything outside these two, such as "none" or an HMAC,
    // is refused before a key is looked up.
    if (alg != "RS256" && alg != "ES256")
        return Fallo::Algoritmo;
    const EVP_PKEY* clave = claves.buscar(texto(partes->cabecera, "kid"), alg);
    if (!clave)
        return Fallo::ClaveDesconocida;
    std::optional<std::string> firma = partes->firma;
    if (alg == "ES256")
        firma = firmaDer(partes->firma);
    if (!firma || !firmaValida(clave, partes->firmado, *firma))
        return Fallo::Firma;

    const auto& c = partes->claims;
    // An empty expected issuer is refused first, since a token without iss also reads as empty and
    // would otherwise match.
    if (esperado.emisor.empty() || texto(c, "iss") != esperado.emisor)
        return Fallo::Emisor;
    if (!audienciaAceptada(c.if_contains("aud"), esperado.audiencias))
        return Fallo::Audiencia;
    const auto* exp = c.if_contains("exp");
    // No leeway is given: with ahora at 1000, an exp of 1000 is expired and 1001 is accepted.
    if (!exp || !exp->is_number() || exp->to_number<double>() <= static_cast<double>(esperado.ahora))
        return Fallo::Caducado;
    const auto* nonce = c.if_contains("nonce");
    // When no nonce is expected, the mere presence of the claim refuses the token, even if its
    // value is null.
    if (esperado.nonce ? !nonce || !nonce->is_string() || nonce->as_string() != *esperado.nonce
                       : nonce != nullptr)
        return Fallo::Nonce;
    if (texto(c, "sub").empty())
        return Fallo::Formato;
    return std::move(partes->claims);
}

std::string_view VerificadorIdToken::describir(Fallo fallo) {
    switch (fallo) {
    case Fallo::Formato:
        return "malformed id_token";
    case Fallo::Algoritmo:
        return "id_token signing algorithm is not supported";
    case Fallo::ClaveDesconocida:
        return "id_token signing key is unknown to the provider's JWKS";
    case Fallo::Firma:
        return "id_token signature is invalid";
    case Fallo::Emisor:
        return "id_token issuer does not match the provider";
    case Fallo::Audiencia:
        return "id_token audience does not match the client id";
    case Fallo::Caducado:
        return "id_token has expired";
    case Fallo::Nonce:
        return "Nonces mismatch";
    }
    return "invalid id_token";
}

} // namespace gateway::auth
