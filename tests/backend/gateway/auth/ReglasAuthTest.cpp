/*
 * Checks the rules of sign-in that need neither a database nor a network: the form of mail
 * addresses and passwords, the choice of redirect target, the error bodies, the text of a mail and
 * the identity taken from a provider's claims. Most tests run a table of inputs with their
 * expected results against static functions. The mail test covers only the composed message, and
 * the provider test starts from claims that are already parsed.
 */
#include "auth/ReglasAuth.h"

#include "auth/EntregaCorreos.h"
#include "auth/ErrorAuth.h"
#include "auth/ProveedorOidc.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

using namespace gateway;
using namespace gateway::auth;

namespace {

TEST(ReglasAuth, MailAddressFormat) {
    // The refused addresses each break one rule, such as an empty side, a doubled or leading dot,
    // a one-letter or numeric ending, or a domain label that begins with a hyphen. The one with a
    // line break matters beyond its form, because an address ends up in a mail header.
    const std::pair<const char*, bool> casos[] = {
        {"ana@ejemplo.mx", true},
        {"Ana.Perez+pelmaro@sub.ejemplo.com.mx", true},
        {"o'neil@ejemplo.io", true},
        {"", false},
        {"ana", false},
        {"@ejemplo.mx", false},
        {"ana@", false},
        {"ana@ejemplo", false},
        {"ana@@ejemplo.mx", false},
        {"ana@ejemplo.m", false},
        {"ana@-ejemplo.mx", false},
        {"ana@ejemplo..mx", false},
        {".ana@ejemplo.mx", false},
        {"a..na@ejemplo.mx", false},
        {"ana perez@ejemplo.mx", false},
        {"ana@ejemplo.mx\r\nBcc: otro@x.mx", false},
        {"ana@ejemplo.123", false},
    };
    for (const auto& [correo, valido] : casos)
        EXPECT_EQ(ReglasAuth::correoValido(correo), valido) << correo;
}

TEST(ReglasAuth, PasswordLengthCountsCharactersNotBytes) {
    // Six is the smallest accepted length: the pairs sit on either side of the limit.
    EXPECT_FALSE(ReglasAuth::claveSuficiente("12345"));
    EXPECT_TRUE(ReglasAuth::claveSuficiente("123456"));
    EXPECT_FALSE(ReglasAuth::claveSuficiente("ñññññ")); // ten bytes, five characters
    EXPECT_TRUE(ReglasAuth::claveSuficiente("ññññññ"));
}

// bcrypt uses at most 72 bytes and its usual C interface stops at a zero byte, so a longer
// password or one with a NUL would also match shortened versions of itself. This limit counts
// bytes, unlike the minimum length.
TEST(ReglasAuth, PasswordsBcryptCannotKeepWholeAreRefused) {
    using namespace std::string_literals;
    // The s suffix keeps all nine bytes of the first password; built from a plain literal it would
    // end at the NUL and be just "ab".
    const std::pair<std::string, bool> casos[] = {
        {"ab\0cdefgh"s, false},
        {std::string(72, 'x'), true},
        {std::string(73, 'x'), false},
        {[] {
             std::string s;
             for (int i = 0; i < 36; ++i)
                 s += "ñ";
             return s + "x";
         }(),
         false}, // 73 bytes, 37 characters
    };
    for (const auto& [clave, admisible] : casos) {
        // claveInadmisible yields something only for a password to refuse, hence the negation. The
        // message prints the size, not the text, since one entry holds a NUL.
        EXPECT_EQ(!ReglasAuth::claveInadmisible(clave), admisible) << clave.size();
    }
}

TEST(ReglasAuth, RedirectTargetsOutsideTheAllowListFallBackToTheSite) {
    const std::vector<std::string> permitidos{"varoviriraroz://auth", "https://app.ejemplo.mx/"};
    // The site is itself a permitted target without being in the list. Port 543210 begins with
    // 54321 and must still be refused.
    const std::string sitio = "http://127.0.0.1:54321";
    const std::pair<const char*, const char*> casos[] = {
        {"varoviriraroz://auth", "varoviriraroz://auth"},
        {"varoviriraroz://auth?x=1", "varoviriraroz://auth?x=1"},
        {"varoviriraroz://auth/callback", "varoviriraroz://auth/callback"},
        {"varoviriraroz://authority", sitio.c_str()},
        {"varoviriraroz://auth.evil.com", sitio.c_str()},
        {"https://app.ejemplo.mx/inicio", "https://app.ejemplo.mx/inicio"},
        {"https://app.ejemplo.mx.evil.com/", sitio.c_str()},
        {"http://127.0.0.1:54321/hecho", "http://127.0.0.1:54321/hecho"},
        {"http://127.0.0.1:543210", sitio.c_str()},
        {"https://evil.com", sitio.c_str()},
        {"", sitio.c_str()},
    };
    for (const auto& [pedido, esperado] : casos)
        EXPECT_EQ(ReglasAuth::destinoPermitido(pedido, permitidos, sitio), esperado) << pedido;
}

TEST(ReglasAuth, QueryParametersGoBeforeTheFragmentAndAreEncoded) {
    EXPECT_EQ(ReglasAuth::conParametro("varoviriraroz://auth", "code", "a b&c"),
              "varoviriraroz://auth?code=a%20b%26c");
    // An address that already has a query is extended with & and not a second ?, and the fragment
    // stays last; a parameter placed after # would never be sent to the server.
    EXPECT_EQ(ReglasAuth::conParametro("https://x.mx/p?a=1#frag", "code", "z"),
              "https://x.mx/p?a=1&code=z#frag");
    // Items are trimmed, and those left empty are dropped, so stray commas in a setting do no
    // harm.
    EXPECT_EQ(ReglasAuth::lista(" a, ,b ,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReglasAuth::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ErrorAuth, TextsClientsTranslate) {
    // The number of seconds goes into the sentence itself, where clients find it by its wording;
    // changing the text would break their translation.
    auto espera = ErrorAuth::desdeFallo("over_email_send_rate_limit_espera", 37);
    EXPECT_EQ(espera.estado, http::status::too_many_requests);
    EXPECT_EQ(espera.mensaje, "For security purposes, you can only request this after 37 seconds.");

    // true asks for the OAuth pair error and error_description as well. The call without it
    // further down must leave error out.
    auto r = ErrorAuth::desdeFallo("invalid_credentials").respuesta(true);
    auto cuerpo = boost::json::parse(r.body()).as_object();
    EXPECT_EQ(r.result(), http::status::bad_request);
    EXPECT_EQ(cuerpo.at("code"), 400);
    EXPECT_EQ(cuerpo.at("error_code"), "invalid_credentials");
    EXPECT_EQ(cuerpo.at("msg"), "Invalid login credentials");
    EXPECT_EQ(cuerpo.at("error"), "invalid_grant");
    EXPECT_EQ(cuerpo.at("error_description"), "Invalid login credentials");

    auto debil = boost::json::parse(ErrorAuth::desdeFallo("weak_password").respuesta().body()).as_object();
    EXPECT_FALSE(debil.contains("error"));
    // A weak password carries its reasons as a list in an object of its own, beside the common
    // fields.
    EXPECT_EQ(debil.at("weak_password").at("reasons").as_array().front(), "length");

    // An unknown failure name becomes a 500 instead of an exception or a misleading client error.
    EXPECT_EQ(ErrorAuth::desdeFallo("no existe").estado, http::status::internal_server_error);
}

TEST(EntregaCorreos, MessageKeepsDataOutOfHeaders) {
    auto m =
        EntregaCorreos::mensaje("Pelmaro <no@x.mx>", "ana@x.mx\r\nBcc: b@x.mx", "Código", "Hola\n.\nfin");
    // The line break in the recipient turns into two spaces, so "Bcc:" remains part of the To line
    // and does not become a header that adds a recipient.
    EXPECT_NE(m.find("To: ana@x.mx  Bcc: b@x.mx\r\n"), std::string::npos);
    EXPECT_NE(m.find("Subject: =?UTF-8?B?"), std::string::npos);
    // Line ends become CRLF, but the lone dot is still single here; doubling it belongs to the
    // SMTP delivery, not to the message.
    EXPECT_NE(m.find("\r\n\r\nHola\r\n.\r\nfin\r\n"), std::string::npos);
}

TEST(ProveedorOidc, IdentityFromClaims) {
    // email_verified comes as the text "true" here, which has to count the same as the boolean.
    // The address is expected in lower case.
    auto claims =
        boost::json::parse(R"({"iss":"https://appleid.apple.com","sub":"s1","email":"Ana@Privado.MX",
                                         "email_verified":"true","name":"Ana"})")
            .as_object();
    auto id = ProveedorOidc::identidadDe(claims);
    EXPECT_EQ(id.sub, "s1");
    EXPECT_EQ(id.correo, "ana@privado.mx");
    EXPECT_TRUE(id.correoVerificado);
    EXPECT_EQ(id.datos.at("full_name"), "Ana");
    claims["email_verified"] = false;
    EXPECT_FALSE(ProveedorOidc::identidadDe(claims).correoVerificado);

    // A name posted beside the code fills a token without one, and never overrides the token's.
    claims.erase("name");
    auto sinNombre = ProveedorOidc::identidadDe(claims);
    // First and last name are joined with a space to give "Eva Luna".
    ProveedorOidc::anotarNombre(sinNombre,
                                R"({"name":{"firstName":"Eva","lastName":"Luna"},"email":"x@y.mx"})");
    EXPECT_EQ(sinNombre.datos.at("full_name"), "Eva Luna");
    ProveedorOidc::anotarNombre(id, R"({"name":{"firstName":"Otra"}})");
    EXPECT_EQ(id.datos.at("full_name"), "Ana");
    // Nothing is compared afterwards: the call must simply not throw on text that is no JSON.
    ProveedorOidc::anotarNombre(sinNombre, "no json");
}

} // namespace
