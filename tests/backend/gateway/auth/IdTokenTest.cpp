/*
 * Checks the verification of OpenID Connect ID tokens without any network or real provider. Fresh
 * RSA and EC keys are published as a JWKS text, which ClavesJwks reads back, and tokens signed
 * here with OpenSSL are passed to VerificadorIdToken together with the expected issuer, audiences,
 * nonce and time. The key set is built once for the suite, while claims and expectations are made
 * anew for each case, so a change in one case does not reach the next. Further tests cover
 * mixed-up and malformed tokens and the reading of key documents.
 */
#include "auth/ClavesJwks.h"
#include "auth/VerificadorIdToken.h"
#include "nucleo/Jwt.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/rsa.h>

using namespace gateway;
using namespace gateway::auth;
using Fallo = VerificadorIdToken::Fallo;

namespace {

// A fixed present, handed to the verifier inside the expectation, so the expiry cases do not
// depend on the machine's clock.
constexpr std::int64_t ahora = 1'800'000'000;

using Clave = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Clave nuevaRsa() {
    return Clave(EVP_RSA_gen(2048), &EVP_PKEY_free);
}

Clave nuevaEc() {
    return Clave(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

// Returns one number of the key as JWK text: big-endian bytes in base64url. With largo 0 it takes
// the fewest bytes that hold the number, so the usual RSA exponent 65537 becomes the three bytes
// 01 00 01, or AQAB. Otherwise it pads with zeros on the left up to largo.
std::string numero(const EVP_PKEY* k, const char* nombre, int largo = 0) {
    // Has to start as null: OpenSSL then allocates the number itself, and it is ours to free
    // below.
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(k, nombre, &bn);
    std::string bytes(static_cast<std::size_t>(largo ? largo : BN_num_bytes(bn)), '\0');
    BN_bn2binpad(bn, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    BN_free(bn);
    return Jwt::base64Url(bytes);
}

// Publishes only the public half of the key. The RSA entry carries use and alg and the EC entry
// does not, so the reader has to cope with both forms.
boost::json::object jwk(const EVP_PKEY* k, std::string kid) {
    if (EVP_PKEY_is_a(k, "RSA"))
        return {{"kty", "RSA"},
                {"kid", kid},
                {"use", "sig"},
                {"alg", "RS256"},
                {"n", numero(k, OSSL_PKEY_PARAM_RSA_N)},
                {"e", numero(k, OSSL_PKEY_PARAM_RSA_E)}};
    // P-256 coordinates are always written with 32 bytes. Without the fixed length, a coordinate
    // that happens to begin with a zero byte would come out short, and the test would fail only
    // now and then.
    return {{"kty", "EC"},
            {"kid", kid},
            {"crv", "P-256"},
            {"x", numero(k, OSSL_PKEY_PARAM_EC_PUB_X, 32)},
            {"y", numero(k, OSSL_PKEY_PARAM_EC_PUB_Y, 32)}};
}

// Signs with the key it is given and copies the header as it stands, without comparing the two.
// That lets a case claim HS256, or name another key's kid, over a signature made with RSA or EC.
std::string firmar(const EVP_PKEY* k, const boost::json::object& cabecera,
                   const boost::json::object& claims) {
    std::string datos = Jwt::base64Url(boost::json::serialize(cabecera)) + "." +
                        Jwt::base64Url(boost::json::serialize(claims));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, const_cast<EVP_PKEY*>(k));
    std::size_t largo = 0;
    // The call without a buffer signs nothing; it only asks for the largest size the signature can
    // have.
    EVP_DigestSign(ctx.get(), nullptr, &largo, reinterpret_cast<const unsigned char*>(datos.data()),
                   datos.size());
    std::string firma(largo, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(firma.data()), &largo,
                   reinterpret_cast<const unsigned char*>(datos.data()), datos.size());
    // An ECDSA signature in DER varies in length, so the second call may write fewer bytes than
    // were reserved. The unused tail has to go before the text is decoded or encoded.
    firma.resize(largo);
    if (EVP_PKEY_is_a(k, "EC")) {
        // JWS wants r‖s, not DER.
        const auto* p = reinterpret_cast<const unsigned char*>(firma.data());
        // d2i moves the pointer it is given past what it read, hence the separate p.
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(firma.size()));
        std::string crudo(64, '\0');
        // r fills bytes 0 to 31 and s bytes 32 to 63, each padded on the left, so the result is 64
        // bytes whatever the size of the numbers. Both are borrowed from sig and must be used
        // before it is freed.
        BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(crudo.data()), 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(crudo.data() + 32), 32);
        ECDSA_SIG_free(sig);
        firma = crudo;
    }
    return datos + "." + Jwt::base64Url(firma);
}

class IdTokenTest : public ::testing::Test {
protected:
    // RSA keys are slow to generate, so they are made once. otra is left out of the published set
    // on purpose: it signs the token that claims to come from r1.
    static void SetUpTestSuite() {
        rsa = new Clave(nuevaRsa());
        ec = new Clave(nuevaEc());
        otra = new Clave(nuevaRsa());
        boost::json::array claves{
            jwk(rsa->get(), "r1"), jwk(ec->get(), "e1"),
            // Keys we cannot use are skipped, not fatal.
            boost::json::object{{"kty", "OKP"}, {"kid", "o1"}, {"crv", "Ed25519"}, {"x", "AA"}}};
        jwks =
            new ClavesJwks(*ClavesJwks::leer(boost::json::serialize(boost::json::object{{"keys", claves}})));
    }

    // Claims that pass every check together with esperado(). Each case spoils one thing, so the
    // failure it gets can be tied to that change.
    static boost::json::object claims() {
        return {{"iss", "https://emisor.prueba"},
                {"aud", "cliente-web"},
                {"sub", "1234"},
                {"email", "Ana@Ejemplo.MX"},
                {"email_verified", true},
                {"exp", ahora + 300},
                {"nonce", "n-1"}};
    }

    // Two audiences are accepted: the plain claims use the first, and the case with a list uses
    // the second.
    static ExpectativaIdToken esperado() {
        return {"https://emisor.prueba", {"cliente-web", "cliente-app"}, std::string("n-1"), ahora};
    }

    static inline Clave* rsa;
    static inline Clave* ec;
    static inline Clave* otra;
    static inline ClavesJwks* jwks;
};

TEST_F(IdTokenTest, AcceptsOnlyTokensThatMatchKeyIssuerAudienceTimeAndNonce) {
    const boost::json::object rs{{"alg", "RS256"}, {"kid", "r1"}};
    const boost::json::object es{{"alg", "ES256"}, {"kid", "e1"}};
    struct Caso {
        const char* nombre;
        const Clave* clave;
        boost::json::object cabecera;
        std::function<void(boost::json::object&)> cambiar;
        std::function<void(ExpectativaIdToken&)> esperar;
        // Empty means the token must be accepted.
        std::optional<Fallo> fallo;
    };
    auto nada = [](auto&) {};
    // An exp equal to ahora already counts as expired, so a token is good only while exp is later
    // than the present. The EC key announced as RS256 is reported as an unknown key: its kid
    // exists, but the key does not suit the algorithm. Without a kid the verifier can still
    // choose, since only one published key serves RS256.
    const std::vector<Caso> casos{
        {"RS256 válido", rsa, rs, nada, nada, std::nullopt},
        {"ES256 válido", ec, es, nada, nada, std::nullopt},
        {"audiencia en lista", rsa, rs,
         [](auto& c) {
             c["aud"] = boost::json::array{"otro", "cliente-app"};
         },
         nada, std::nullopt},
        {"sin kid, única clave RS256", rsa, {{"alg", "RS256"}}, nada, nada, std::nullopt},
        {"firmado con otra clave", otra, rs, nada, nada, Fallo::Firma},
        {"kid desconocido", rsa, {{"alg", "RS256"}, {"kid", "zz"}}, nada, nada, Fallo::ClaveDesconocida},
        {"algoritmo HS256", rsa, {{"alg", "HS256"}, {"kid", "r1"}}, nada, nada, Fallo::Algoritmo},
        {"algoritmo none", rsa, {{"alg", "none"}}, nada, nada, Fallo::Algoritmo},
        {"clave EC presentada como RS256",
         ec,
         {{"alg", "RS256"}, {"kid", "e1"}},
         nada,
         nada,
         Fallo::ClaveDesconocida},
        {"otro emisor", rsa, rs, [](auto& c) { c["iss"] = "https://otro"; }, nada, Fallo::Emisor},
        {"otra audiencia", rsa, rs, [](auto& c) { c["aud"] = "ajeno"; }, nada, Fallo::Audiencia},
        {"sin audiencia", rsa, rs, [](auto& c) { c.erase("aud"); }, nada, Fallo::Audiencia},
        {"caducado", rsa, rs, [](auto& c) { c["exp"] = ahora; }, nada, Fallo::Caducado},
        {"sin exp", rsa, rs, [](auto& c) { c.erase("exp"); }, nada, Fallo::Caducado},
        {"nonce distinto", rsa, rs, [](auto& c) { c["nonce"] = "n-2"; }, nada, Fallo::Nonce},
        {"nonce ausente pero esperado", rsa, rs, [](auto& c) { c.erase("nonce"); }, nada, Fallo::Nonce},
        {"nonce presente sin esperarlo", rsa, rs, nada, [](auto& e) { e.nonce.reset(); }, Fallo::Nonce},
        {"sin sub", rsa, rs, [](auto& c) { c.erase("sub"); }, nada, Fallo::Formato},
    };
    for (const auto& caso : casos) {
        auto c = claims();
        // The claims are changed before signing, so the signature covers the changed text and the
        // refusal must come from the check the case is about.
        caso.cambiar(c);
        auto e = esperado();
        caso.esperar(e);
        auto r = VerificadorIdToken::verificar(firmar(caso.clave->get(), caso.cabecera, c), *jwks, e);
        if (caso.fallo) {
            // Asserted first because std::get throws when the variant holds the other alternative.
            ASSERT_TRUE(std::holds_alternative<Fallo>(r)) << caso.nombre;
            EXPECT_EQ(std::get<Fallo>(r), *caso.fallo) << caso.nombre;
        } else {
            ASSERT_TRUE(std::holds_alternative<boost::json::object>(r)) << caso.nombre;
            EXPECT_EQ(std::get<boost::json::object>(r).at("sub"), "1234") << caso.nombre;
        }
    }
}

TEST_F(IdTokenTest, RejectsATamperedPayloadAndMalformedTokens) {
    auto token = firmar(rsa->get(), {{"alg", "RS256"}, {"kid", "r1"}}, claims());
    auto c = claims();
    c["sub"] = "999";
    auto otro = firmar(rsa->get(), {{"alg", "RS256"}, {"kid", "r1"}}, c);
    // The payload of one token with the signature of another.
    auto p1 = token.find('.'), p2 = token.rfind('.');
    // Takes the header of token, then the payload of otro with its leading dot, then the signature
    // of token with its own dot. All three parts are well formed, so only the signature check can
    // notice that sub went from 1234 to 999.
    auto mezcla = token.substr(0, p1) + otro.substr(otro.find('.'), otro.rfind('.') - otro.find('.')) +
                  token.substr(p2);
    EXPECT_EQ(std::get<Fallo>(VerificadorIdToken::verificar(mezcla, *jwks, esperado())), Fallo::Firma);
    // The last text is a good token cut before its signature. These cases ask only for a refusal,
    // not for a particular one.
    for (const std::string& malo :
         std::vector<std::string>{"", "a.b", "a.b.c.d", "###.###.###", token.substr(0, p2)})
        EXPECT_TRUE(std::holds_alternative<Fallo>(VerificadorIdToken::verificar(malo, *jwks, esperado())))
            << malo;
}

TEST(ClavesJwks, ReadsOnlyJwksDocuments) {
    for (const char* malo : {"", "[]", "{}", R"({"keys":{}})", "no json"})
        EXPECT_FALSE(ClavesJwks::leer(malo)) << malo;
    // A proper document whose keys are unusable is not an error: the result exists but is empty,
    // unlike the texts above, which give no result at all.
    auto vacio = ClavesJwks::leer(R"({"keys":[{"kty":"RSA","n":"","e":"AQAB"},{"kty":"EC","crv":"P-384"}]})");
    ASSERT_TRUE(vacio);
    EXPECT_TRUE(vacio->vacia());
}

} // namespace
