/*
 * Parses a provider's key document into OpenSSL public keys and picks the one that fits a token.
 * leer walks the "keys" array and hands each entry to claveRsa or claveEc by its kty; both end in
 * construir, which turns a parameter list into an EVP_PKEY. An entry that yields no key is dropped
 * without failing the rest, so the result may hold no keys at all. buscar then searches the kept
 * entries by algorithm and kid.
 */
#include "ClavesJwks.h"

#include "nucleo/Jwt.h"

#include <boost/json/parse.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>

namespace gateway::auth {

namespace {

using Param = std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)>;
using Params = std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)>;
using Numero = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using Contexto = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

std::optional<std::string> campo(const boost::json::object& o, std::string_view nombre) {
    const auto* v = o.if_contains(nombre);
    if (!v || !v->is_string())
        return std::nullopt;
    return std::string(v->as_string());
}

// Decodes a base64url field to raw bytes. A missing, non-string, empty or undecodable field gives
// nullopt in the same way, so callers need a single test.
std::optional<std::string> binario(const boost::json::object& o, std::string_view nombre) {
    auto texto = campo(o, nombre);
    std::string salida;
    if (!texto || texto->empty() || !Jwt::desdeBase64Url(*texto, salida))
        return std::nullopt;
    return salida;
}

// The last step for both key types. The caller keeps ownership of bld, while the parameter array
// and the context are freed here; any OpenSSL failure comes back as a null key.
std::shared_ptr<EVP_PKEY> construir(const char* tipo, OSSL_PARAM_BLD* bld) {
    Params params(OSSL_PARAM_BLD_to_param(bld), &OSSL_PARAM_free);
    Contexto ctx(EVP_PKEY_CTX_new_from_name(nullptr, tipo, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* clave = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &clave, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return std::shared_ptr<EVP_PKEY>(clave, &EVP_PKEY_free);
}

std::shared_ptr<EVP_PKEY> claveRsa(const boost::json::object& jwk) {
    auto n = binario(jwk, "n");
    auto e = binario(jwk, "e");
    if (!n || !e)
        return nullptr;
    Numero bn(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), static_cast<int>(n->size()), nullptr),
        &BN_free);
    Numero be(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), static_cast<int>(e->size()), nullptr),
        &BN_free);
    Param bld(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
    if (!bn || !be || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, be.get()))
        return nullptr;
    return construir("RSA", bld.get());
}

std::shared_ptr<EVP_PKEY> claveEc(const boost::json::object& jwk) {
    auto x = binario(jwk, "x");
    auto y = binario(jwk, "y");
    // Both coordinates must have the full 32 bytes, leading zeros included, because the point
    // below is joined by position. A missing crv compares unequal to the name and is refused as
    // well.
    if (campo(jwk, "crv") != "P-256" || !x || !y || x->size() != 32 || y->size() != 32)
        return nullptr;
    // The uncompressed point form: the marker byte 0x04, then x, then y, which makes 1 + 32 + 32 =
    // 65 bytes.
    std::string punto = "\x04" + *x + *y;
    Param bld(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
    if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, punto.data(), punto.size()))
        return nullptr;
    return construir("EC", bld.get());
}

} // namespace

std::optional<ClavesJwks> ClavesJwks::leer(std::string_view json) {
    boost::system::error_code ec;
    auto valor = boost::json::parse(json, ec);
    if (ec || !valor.is_object())
        return std::nullopt;
    const auto* claves = valor.as_object().if_contains("keys");
    if (!claves || !claves->is_array())
        return std::nullopt;
    ClavesJwks resultado;
    for (const auto& elemento : claves->as_array()) {
        if (!elemento.is_object())
            continue;
        const auto& jwk = elemento.as_object();
        // The field is optional: an entry is passed over only when it states a use other than
        // "sig".
        if (auto uso = campo(jwk, "use"); uso && *uso != "sig")
            continue;
        auto kty = campo(jwk, "kty");
        Clave clave{campo(jwk, "kid").value_or(""), "", nullptr};
        if (kty == "RSA") {
            clave.alg = "RS256";
            clave.clave = claveRsa(jwk);
        } else if (kty == "EC") {
            clave.alg = "ES256";
            clave.clave = claveEc(jwk);
        }
        // A stated alg must match the one chosen from kty, so an RSA entry marked "RS512" is
        // dropped rather than used for RS256.
        if (auto alg = campo(jwk, "alg"); alg && *alg != clave.alg)
            continue;
        if (clave.clave)
            resultado.claves_.push_back(std::move(clave));
    }
    return resultado;
}

// The returned pointer belongs to the stored entry, so the caller must not free it or use it after
// the keys are gone. Algorithm is compared before kid, so a kid cannot select a key of another
// algorithm. A kid that matches nothing gives null even when a single key exists. With an empty
// kid the count must be exactly 1: two RS256 keys give null rather than a guess.
const EVP_PKEY* ClavesJwks::buscar(std::string_view kid, std::string_view alg) const {
    const Clave* encontrada = nullptr;
    int delAlgoritmo = 0;
    for (const auto& c : claves_) {
        if (c.alg != alg)
            continue;
        if (!kid.empty() && c.kid == kid)
            return c.clave.get();
        ++delAlgoritmo;
        encontrada = &c;
    }
    return kid.empty() && delAlgoritmo == 1 ? encontrada->clave.get() : nullptr;
}

} // namespace gateway::auth
