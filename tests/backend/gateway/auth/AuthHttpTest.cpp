// /auth/v1 over the wire against the test backend's gateway: every refusal has its status, error code and
// the error shape clients read; tokens without a live session read nothing.
#include "../ClienteHttp.h"
#include "../EntornoPrueba.h"
#include "nucleo/ConexionBd.h"
#include "nucleo/Jwt.h"

#include <boost/json/parse.hpp>
#include <ctime>
#include <gtest/gtest.h>

using namespace gateway;

namespace {

// Host, port and test user are static because the gateway connection data is looked up and the
// user inserted once for the whole suite; the tests afterwards only read them. Each request opens
// its own connection through pedir, so no test depends on a connection another one left behind.
class AuthHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        entorno = prueba::entornoPrueba();
        // Checked with count before the value is read, since operator[] on a map would quietly
        // insert an empty string for a missing key. A failed ASSERT leaves this function at once,
        // so no database connection is tried without a gateway.
        ASSERT_TRUE(entorno.count("PELMARO_PRUEBA_URL")) << "the fixture started no gateway";
        const auto direccion = prueba::direccionGateway(entorno["PELMARO_PRUEBA_URL"]);
        host = direccion.host;
        puerto = direccion.puerto;
        // The user is written straight into the table, with its address already confirmed, so that
        // sub in the test tokens names a real row. The random UUID in the address lets the suite
        // run again on the same database without a duplicate.
        ConexionBd bd(entorno["PELMARO_PRUEBA_BD"]);
        usuario =
            *bd.consulta("insert into auth.users (email, email_confirmed_at) values "
                         "('auth-http-' || gen_random_uuid() || '@prueba.test', now()) returning id::text")
                 .filas.at(0)
                 .at(0);
    }

    // Signs with the gateway's own secret, so a refusal of such a token is about its claims and
    // not its signature. emplace leaves an existing key alone: a caller that passes its own exp or
    // aud keeps it, and only the absent claims are filled in.
    static std::string token(boost::json::object claims) {
        claims.emplace("sub", usuario);
        claims.emplace("aud", "authenticated");
        claims.emplace("role", "authenticated");
        claims.emplace("exp", std::time(nullptr) + 600);
        return Jwt::firmar(claims, entorno["PELMARO_PRUEBA_JWT_SECRETO"]);
    }

    // Writes the request out by hand, so a test decides exactly which headers go on the wire.
    // conClave = false drops the apikey header, and an empty autorizacion drops the Authorization
    // header entirely instead of sending an empty bearer.
    static prueba::http::response<prueba::http::string_body>
    pedir(std::string_view metodo, std::string_view ruta, std::string_view cuerpo,
          std::string_view autorizacion, bool conClave = true) {
        std::string texto =
            std::string(metodo) + " /auth/v1" + std::string(ruta) + " HTTP/1.1\r\nHost: x\r\n";
        if (conClave)
            texto += "apikey: " + entorno["PELMARO_PRUEBA_CLAVE"] + "\r\n";
        if (!autorizacion.empty())
            texto += "Authorization: Bearer " + std::string(autorizacion) + "\r\n";
        // size() counts bytes, which is what Content-Length needs even when the body holds
        // accented letters. An empty body is announced as 0, and the blank line closes the headers
        // in either case.
        texto +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n";
        texto += cuerpo;
        prueba::ClienteHttp cliente(host, puerto);
        return cliente.pedir(texto);
    }

    static inline std::map<std::string, std::string> entorno;
    static inline std::string host;
    static inline unsigned short puerto = 0;
    static inline std::string usuario;
};

TEST_F(AuthHttpTest, RefusalsCarryStatusCodeAndText) {
    // Both tokens have a good signature and a future exp. They differ only in the session claim,
    // which is what separates the expected session_not_found from bad_jwt in the table below.
    const std::string sinSesion = token({{"session_id", "00000000-0000-0000-0000-000000000000"}});
    const std::string sinSesionId = token({});
    // cuerpo and autorizacion own their text because some rows use tokens built at run time; the
    // other texts are literals and can stay pointers.
    struct Caso {
        const char* nombre;
        const char* metodo;
        const char* ruta;
        std::string cuerpo;
        std::string autorizacion;
        unsigned estado;
        const char* codigo;
    };
    // Neighbouring rows pin down which check answers first. A token signed with another secret
    // names the same user and session as sinSesion, yet must give bad_jwt: the signature counts
    // before the session. The public key sent as bearer is treated as no authorization at all
    // (401), while an unreadable token is a bad one (403).
    const std::vector<Caso> casos{
        {"cuerpo que no es JSON", "POST", "/signup", "{", "", 400, "validation_failed"},
        {"sign-up sin correo", "POST", "/signup", R"({"password":"secreto-1"})", "", 400,
         "validation_failed"},
        {"grant desconocido", "POST", "/token?grant_type=magia", "{}", "", 400, "unsupported_grant_type"},
        {"grant ausente", "POST", "/token", "{}", "", 400, "unsupported_grant_type"},
        {"pkce sin verificador", "POST", "/token?grant_type=pkce", R"({"auth_code":"x"})", "", 400,
         "validation_failed"},
        {"pkce con código inventado", "POST", "/token?grant_type=pkce",
         R"({"auth_code":"x","code_verifier":"y"})", "", 404, "flow_state_not_found"},
        {"refresco inventado", "POST", "/token?grant_type=refresh_token", R"({"refresh_token":"nada"})", "",
         400, "refresh_token_not_found"},
        {"id_token de proveedor apagado", "POST", "/token?grant_type=id_token",
         R"({"provider":"google","id_token":"a.b.c"})", "", 400, "provider_disabled"},
        {"verify de tipo desconocido", "POST", "/verify",
         R"({"type":"sms","email":"a@b.mx","token":"123456"})", "", 400, "validation_failed"},
        {"verify con código corto", "POST", "/verify",
         R"({"type":"signup","email":"a@b.mx","token":"12345"})", "", 403, "otp_expired"},
        {"resend de tipo desconocido", "POST", "/resend", R"({"type":"recovery","email":"a@b.mx"})", "", 400,
         "validation_failed"},
        {"user sin token", "GET", "/user", "", "", 401, "no_authorization"},
        {"user con la clave pública", "GET", "/user", "", entorno["PELMARO_PRUEBA_CLAVE"], 401,
         "no_authorization"},
        {"user con token basura", "GET", "/user", "", "a.b.c", 403, "bad_jwt"},
        {"user con token de otro secreto", "GET", "/user", "",
         Jwt::firmar({{"sub", usuario},
                      {"aud", "authenticated"},
                      {"exp", std::time(nullptr) + 60},
                      {"session_id", "00000000-0000-0000-0000-000000000000"}},
                     std::string(40, 'x')),
         403, "bad_jwt"},
        {"user sin session_id", "GET", "/user", "", sinSesionId, 403, "bad_jwt"},
        {"user de sesión cerrada", "GET", "/user", "", sinSesion, 403, "session_not_found"},
        {"put user de sesión cerrada", "PUT", "/user", R"({"data":{"x":1}})", sinSesion, 403,
         "session_not_found"},
        {"logout de alcance desconocido", "POST", "/logout?scope=todo", "", sinSesion, 400,
         "validation_failed"},
        {"authorize de proveedor apagado", "GET",
         "/authorize?provider=google&code_challenge=x&code_challenge_method=s256", "", "", 400,
         "provider_disabled"},
        {"ruta desconocida", "GET", "/nada", "", "", 404, "not_found"},
    };
    for (const auto& caso : casos) {
        auto r = pedir(caso.metodo, caso.ruta, caso.cuerpo, caso.autorizacion);
        // EXPECT lets the remaining checks and rows run after a wrong status, and the body in the
        // message shows what the gateway answered instead.
        EXPECT_EQ(r.result_int(), caso.estado) << caso.nombre << ": " << r.body();
        // With an error_code, parse reports bad JSON there instead of throwing, so the failure can
        // name its row. ASSERT then ends the test, because the checks below need a parsed object.
        boost::system::error_code ec;
        auto cuerpo = boost::json::parse(r.body(), ec);
        ASSERT_FALSE(ec) << caso.nombre;
        const auto& o = cuerpo.as_object();
        EXPECT_EQ(o.at("error_code"), caso.codigo) << caso.nombre;
        // The body repeats the HTTP status as a number in code, while the text identifier goes in
        // error_code; swapping the two would break both checks.
        EXPECT_EQ(o.at("code"), caso.estado) << caso.nombre;
        EXPECT_TRUE(o.at("msg").is_string()) << caso.nombre;
        // The OAuth fields only on /token, where clients look for them.
        EXPECT_EQ(o.contains("error_description"), std::string_view(caso.ruta).starts_with("/token"))
            << caso.nombre;
    }
}

TEST_F(AuthHttpTest, SignOutOfAClosedSessionStillAnswersNoContent) {
    // The same kind of token gets 403 session_not_found from /user. Sign-out has to accept it, so
    // that a client signing out twice, or after its session ended elsewhere, still sees success.
    auto r = pedir("POST", "/logout", "", token({{"session_id", "00000000-0000-0000-0000-000000000000"}}));
    EXPECT_EQ(r.result_int(), 204u);
    EXPECT_TRUE(r.body().empty());
}

TEST_F(AuthHttpTest, TheKeyIsRequiredExceptOnTheBrowserPages) {
    // The final false leaves out the apikey header. /settings must stop at 401, whereas the two
    // pages below get as far as judging their own parameters and answer 400.
    EXPECT_EQ(pedir("GET", "/settings", "", "", false).result_int(), 401u);
    // Browsers reach the provider pages without our key; these answer on their own terms.
    EXPECT_EQ(pedir("GET", "/authorize?provider=google", "", "", false).result_int(), 400u);
    // The state is made up, so the expected answer is a plain 400 and not the 401 of a missing
    // key.
    EXPECT_EQ(pedir("GET", "/callback?state=inventado&code=x", "", "", false).result_int(), 400u);
}

} // namespace
