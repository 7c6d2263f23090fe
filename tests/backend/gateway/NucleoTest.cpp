/*
 * Checks the gateway's building blocks by calling them directly, with no socket or database:
 * tokens, the identity and key taken from a request, URL decoding, route lookup, headers passed to
 * SQL, database errors and settings. Most tests walk a table of cases and print the case on
 * failure, so a new rule usually means a new row. The token tests share one secret and build their
 * payloads with claims(), whose expiry is set against the fixed time that is handed to the
 * verifier. Where a result is a variant, the alternative is asserted before it is read, since
 * std::get on the wrong one throws.
 */
#include "nucleo/Ajustes.h"
#include "nucleo/Autenticador.h"
#include "nucleo/Enrutador.h"
#include "nucleo/ErrorBd.h"
#include "nucleo/Http.h"
#include "nucleo/Jwt.h"
#include "nucleo/Url.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

using namespace gateway;

namespace {

const std::string secreto(40, 's');
// The time given to Jwt::verificar, so those results never depend on the clock. The default exp in
// claims() is 1800000100, 100 seconds later, which keeps an unmodified token valid.
constexpr std::int64_t ahora = 1'800'000'000;

// A valid payload with the members of `extra`, a JSON object, laid over it: a key already there is
// replaced and a new one added. It cannot take a key away, so the cases for a missing exp or aud
// build their own object instead.
boost::json::object claims(std::string_view extra = {}) {
    boost::json::value base =
        boost::json::parse(R"({"sub":"u1","role":"authenticated","aud":"authenticated","exp":1800000100})");
    boost::json::object o = std::move(base.as_object());
    if (!extra.empty()) {
        const boost::json::value cambios = boost::json::parse(extra);
        for (const auto& [k, v] : cambios.as_object()) {
            o[k] = v;
        }
    }
    return o;
}

// A token with any header, correctly signed with HS256: only the header's claim differs.
std::string conCabecera(std::string_view cabecera, std::string_view carga, std::string_view clave) {
    // The signature covers the encoded header, the dot and the encoded payload exactly as they are
    // sent, so the MAC is taken over this text and not over the raw JSON.
    const std::string cuerpo = Jwt::base64Url(cabecera) + "." + Jwt::base64Url(carga);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    HMAC(EVP_sha256(), clave.data(), static_cast<int>(clave.size()),
         reinterpret_cast<const unsigned char*>(cuerpo.data()), cuerpo.size(), mac, &largo);
    // HMAC wrote the digest's size into `largo`, 32 for SHA-256; only those bytes of the larger
    // buffer are encoded.
    return cuerpo + "." + Jwt::base64Url(std::string_view(reinterpret_cast<const char*>(mac), largo));
}

} // namespace

// Each way a token can fail has its own Fallo, and the table pins which one is reported. The
// header's alg must be HS256 even when the HMAC-SHA256 signature itself is right, as the HS512 row
// shows.
TEST(Jwt, VerificaFirmaCaducidadYAudiencia) {
    const std::string bueno = Jwt::firmar(claims(), secreto);
    std::string manipulado = bueno;
    const auto punto = manipulado.find('.');
    // Changes the third character of the payload, to 'B' if it is 'A' and to 'A' otherwise, so it
    // always differs. Both belong to the base64url alphabet, so the parts still decode and the
    // expected failure is Firma, not Formato.
    manipulado[punto + 3] = manipulado[punto + 3] == 'A' ? 'B' : 'A';
    // Ends with a dot, so there are still three parts, the last without characters. That makes it
    // a signature failure and not a format one.
    const std::string sinAlg = Jwt::base64Url(R"({"alg":"none","typ":"JWT"})") + "." +
                               Jwt::base64Url(boost::json::serialize(claims())) + ".";
    struct Caso {
        const char* nombre;
        std::string token;
        std::optional<Jwt::Fallo> fallo;
    } casos[] = {
        {"valid", bueno, std::nullopt},
        {"valid, signed by hand",
         conCabecera(R"({"alg":"HS256"})", boost::json::serialize(claims()), secreto), std::nullopt},
        {"audience in an array", Jwt::firmar(claims(R"({"aud":["x","authenticated"]})"), secreto),
         std::nullopt},
        {"expired", Jwt::firmar(claims(R"({"exp":1799999999})"), secreto), Jwt::Fallo::Caducado},
        {"expiring this second", Jwt::firmar(claims(R"({"exp":1800000000})"), secreto), Jwt::Fallo::Caducado},
        {"no exp", Jwt::firmar(boost::json::object{{"aud", "authenticated"}}, secreto), Jwt::Fallo::Caducado},
        {"other audience", Jwt::firmar(claims(R"({"aud":"anon"})"), secreto), Jwt::Fallo::Audiencia},
        {"no audience", Jwt::firmar(boost::json::object{{"exp", 1800000100}}, secreto),
         Jwt::Fallo::Audiencia},
        {"other secret", Jwt::firmar(claims(), std::string(40, 't')), Jwt::Fallo::Firma},
        {"payload changed", manipulado, Jwt::Fallo::Firma},
        {"alg none", sinAlg, Jwt::Fallo::Firma},
        {"alg HS512 header", conCabecera(R"({"alg":"HS512"})", boost::json::serialize(claims()), secreto),
         Jwt::Fallo::Firma},
        {"two parts", "a.b", Jwt::Fallo::Formato},
        {"four parts", bueno + ".x", Jwt::Fallo::Formato},
        {"not base64url", "a+b.c.d", Jwt::Fallo::Formato},
        {"empty", "", Jwt::Fallo::Formato},
    };
    for (const auto& c : casos) {
        // exp is an exclusive limit: with `ahora` at 1800000000, an exp of 1800000100 passes,
        // while 1800000000 and 1799999999 are both Caducado. A token with no exp counts as expired
        // and does not live for ever.
        auto r = Jwt::verificar(c.token, secreto, ahora);
        if (c.fallo) {
            // ASSERT leaves the test here on the wrong alternative, before the std::get below
            // could throw.
            ASSERT_TRUE(std::holds_alternative<Jwt::Fallo>(r)) << c.nombre;
            EXPECT_EQ(std::get<Jwt::Fallo>(r), *c.fallo) << c.nombre;
        } else {
            ASSERT_TRUE(std::holds_alternative<boost::json::object>(r)) << c.nombre;
            EXPECT_EQ(std::get<boost::json::object>(r).at("sub"), "u1") << c.nombre;
        }
    }
}

// Inputs of one to four characters cover each remainder of the three-byte groups base64 works in,
// where the length of the last group differs.
TEST(Jwt, Base64UrlIdaYVuelta) {
    for (std::string s : {"", "a", "ab", "abc", "abcd", "\xff\xfe\x00\x01"}) {
        std::string vuelta;
        ASSERT_TRUE(Jwt::desdeBase64Url(Jwt::base64Url(s), vuelta));
        EXPECT_EQ(vuelta, s);
    }
}

TEST(Autenticador, IdentidadSegunLaCabecera) {
    const Autenticador a(secreto, "clave-publica");
    // identificar() takes no time argument, unlike identificarToken(), so the expiries here lie
    // far to either side of the present: 4000000000 for a live token and 1000 for an expired one.
    const auto token = Jwt::firmar(claims(R"({"exp":4000000000})"), secreto);
    struct Caso {
        const char* nombre;
        std::string autorizacion;
        std::string rol; // empty: refused with 401
        // Whether the identity came from a signed token. The publishable key sent as a bearer is
        // accepted but gives anon with false, like a request that brings no credentials.
        bool conToken;
    } casos[] = {
        {"no header", "", "anon", false},
        {"publishable key as bearer", "Bearer clave-publica", "anon", false},
        {"signed token", "Bearer " + token, "authenticated", true},
        {"lower-case scheme", "bearer " + token, "authenticated", true},
        {"service role",
         "Bearer " + Jwt::firmar(claims(R"({"exp":4000000000,"role":"service_role"})"), secreto),
         "service_role", true},
        {"login role is not for tokens",
         "Bearer " + Jwt::firmar(claims(R"({"exp":4000000000,"role":"autenticador"})"), secreto), "", false},
        {"expired token", "Bearer " + Jwt::firmar(claims(R"({"exp":1000})"), secreto), "", false},
        {"garbage", "Bearer abc", "", false},
        {"basic scheme", "Basic dXNlcjpwYXNz", "", false},
    };
    for (const auto& c : casos) {
        // The 11 is Beast's number for HTTP/1.1.
        Solicitud s{http::verb::get, "/rest/v1/x", 11};
        if (!c.autorizacion.empty()) {
            s.set(http::field::authorization, c.autorizacion);
        }
        auto r = a.identificar(s);
        if (c.rol.empty()) {
            ASSERT_TRUE(std::holds_alternative<Respuesta>(r)) << c.nombre;
            EXPECT_EQ(std::get<Respuesta>(r).result(), http::status::unauthorized) << c.nombre;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Identidad>(r)) << c.nombre;
        const auto& id = std::get<Identidad>(r);
        EXPECT_EQ(id.rol, c.rol) << c.nombre;
        EXPECT_EQ(id.conToken, c.conToken) << c.nombre;
        // The claims are JSON text that names the role for anon too, where there was no token to
        // take them from.
        EXPECT_EQ(boost::json::parse(id.claims).at("role").as_string(), c.rol) << c.nombre;
    }
}

// A token verified once is taken again without its signature being checked, but never past its expiry,
// and never by a gateway with another secret.
TEST(Autenticador, TokenVerificadoHastaQueCaduca) {
    // Both authenticators live through the whole table, so each step meets what the earlier ones
    // left behind. The order of the steps is part of the test.
    const Autenticador a(secreto, "clave-publica");
    const auto token = Jwt::firmar(claims(R"({"exp":2000,"sub":"u1"})"), secreto);
    // Reduces either outcome to one string, the error body's message or "accepted", so a single
    // column of the table can hold both.
    const auto mensaje = [](const std::variant<Identidad, Respuesta>& r) {
        return std::holds_alternative<Respuesta>(r)
                   ? std::string(boost::json::parse(std::get<Respuesta>(r).body()).at("message").as_string())
                   : std::string("accepted");
    };
    const Autenticador otro(std::string(secreto) + "-otro", "clave-publica");
    struct Paso {
        // A reference, so the steps share one authenticator and what it remembers; separate
        // instances would never take the path for a token seen before.
        const Autenticador& quien;
        std::int64_t ahora;
        const char* esperado;
    } pasos[] = {
        {a, 1000, "accepted"}, {a, 1999, "accepted"},    {otro, 1000, "JWT could not be verified"},
        {a, 1500, "accepted"}, {a, 2000, "JWT expired"}, {a, 1000, "accepted"},
    };
    for (const auto& p : pasos) {
        // With exp 2000, the token passes at 1999 and is refused at 2000. The last step goes back
        // to 1000 and passes again, so a refusal for expiry does not bar the token at an earlier
        // time.
        const auto r = p.quien.identificarToken(token, p.ahora);
        EXPECT_EQ(mensaje(r), p.esperado) << "at " << p.ahora;
        if (std::holds_alternative<Identidad>(r)) {
            EXPECT_EQ(std::get<Identidad>(r).usuario, "u1");
            EXPECT_EQ(boost::json::parse(std::get<Identidad>(r).claims).at("sub").as_string(), "u1");
        }
    }
}

// The key must match whole: "k" is a prefix of "k1" and is still refused. In the query it is found
// by name, whether it comes first or after another parameter.
TEST(Autenticador, ClavePublicaEnCabeceraOConsulta) {
    const Autenticador a(secreto, "k1");
    struct Caso {
        const char* destino;
        const char* apikey;
        bool valida;
    } casos[] = {
        {"/rest/v1/x", "k1", true},
        {"/rest/v1/x", "k2", false},
        {"/rest/v1/x", "k", false},
        {"/rest/v1/x", nullptr, false},
        {"/realtime/v1/websocket?apikey=k1&vsn=1.0.0", nullptr, true},
        {"/realtime/v1/websocket?vsn=1.0.0&apikey=k2", nullptr, false},
        {"/rest/v1/x?apikey=k1", "wrong", false}, // a header that is present decides
    };
    for (const auto& c : casos) {
        Solicitud s{http::verb::get, c.destino, 11};
        if (c.apikey) {
            s.set("apikey", c.apikey);
        }
        EXPECT_EQ(a.claveValida(s), c.valida) << c.destino << " " << (c.apikey ? c.apikey : "-");
    }
}

TEST(Url, DecodificaYParte) {
    // The second argument says whether '+' stands for a space, as in form-style queries; with
    // false it stays a plus. Percent escapes are decoded either way, byte by byte, so %C3%B1 gives
    // the two UTF-8 bytes of one letter.
    EXPECT_EQ(decodificarUrl("a%20b+c", true), "a b c");
    EXPECT_EQ(decodificarUrl("a+b", false), "a+b");
    EXPECT_EQ(decodificarUrl("%C3%B1", false), "\xc3\xb1");
    // An escape cut short or with digits that are not hexadecimal gives no value at all, instead
    // of being passed through as text.
    for (auto roto : {"%", "%4", "%zz", "a%"}) {
        EXPECT_FALSE(decodificarUrl(roto, true)) << roto;
    }
    // The gap in "&&" yields no pair, a name without '=' gets an empty value, and the order is
    // kept. Decoding follows the split, so %3D becomes a value of "=" and not a separator.
    auto pares = parametrosConsulta("select=*&&id=eq.1&vacio&x=%3D");
    ASSERT_TRUE(pares);
    const std::vector<std::pair<std::string, std::string>> esperados = {
        {"select", "*"}, {"id", "eq.1"}, {"vacio", ""}, {"x", "="}};
    EXPECT_EQ(*pares, esperados);
    // Only the first '?' divides; a later one belongs to the query.
    EXPECT_EQ(dividirDestino("/a/b?c=d?e"),
              std::make_pair(std::string_view("/a/b"), std::string_view("c=d?e")));
}

// A prefix matches only up to a '/' or the end of the path: "/rest/v10/tabla" begins with the
// characters of "/rest/v1" but has no route. The handlers are never run; just the lookup is
// tested.
TEST(Enrutador, PrefijoMasLargoEnLimiteDeSegmento) {
    Enrutador e;
    ManejadorHttp nada = [](Peticion&) -> boost::asio::awaitable<Respuesta> { co_return Respuesta{}; };
    e.http("/rest/v1", nada);
    e.http("/storage/v1", nada);
    // Registered after the shorter "/storage/v1", which also matches its paths, so a lookup that
    // took the first match in order of registration would fail the table.
    e.http("/storage/v1/object/public", nada);
    e.webSocket("/realtime/v1/websocket",
                [](auto, auto, auto) -> boost::asio::awaitable<void> { co_return; });
    struct Caso {
        const char* ruta;
        bool ws;
        const char* prefijo; // nullptr: no route
    } casos[] = {
        {"/rest/v1", false, "/rest/v1"},
        {"/rest/v1/tabla", false, "/rest/v1"},
        {"/rest/v10/tabla", false, nullptr},
        {"/storage/v1/object/public/fotos/a.png", false, "/storage/v1/object/public"},
        {"/storage/v1/object/fotos/a.png", false, "/storage/v1"},
        {"/realtime/v1/websocket", true, "/realtime/v1/websocket"},
        {"/realtime/v1/websocket", false, nullptr},
        {"/rest/v1/tabla", true, nullptr},
        {"/", false, nullptr},
    };
    for (const auto& c : casos) {
        // The second argument picks WebSocket or plain HTTP routes. The two kinds do not stand in
        // for each other, so a known path asked for as the wrong kind gives nullptr.
        const Ruta* r = e.buscar(c.ruta, c.ws);
        if (!c.prefijo) {
            EXPECT_EQ(r, nullptr) << c.ruta;
        } else {
            ASSERT_NE(r, nullptr) << c.ruta;
            EXPECT_EQ(r->prefijo, c.prefijo) << c.ruta;
        }
    }
}

// request.headers: lower-case names, repeats joined, credentials and bytes outside printable ASCII left out.
TEST(Http, CabecerasParaSql) {
    Solicitud s;
    s.set("X-Escritura", "0a1b/7");
    // insert() adds a second field where set() would replace the first. The two spellings are one
    // header to HTTP, and their values come out joined by a comma and a space.
    s.insert("Accept", "application/json");
    s.insert("accept", "text/plain");
    s.set(http::field::authorization, "Bearer secreto");
    s.set(http::field::cookie, "sesion=secreta");
    // Put together from two pieces because a hex escape takes as many hex digits as follow:
    // written as one literal, the 'b' would become part of it. One bad byte leaves out the whole
    // header.
    s.set("X-Rara", std::string("a\xff") + "b");
    const boost::json::value v = boost::json::parse(cabecerasJson(s));
    EXPECT_EQ(v, boost::json::parse(R"({"x-escritura":"0a1b/7","accept":"application/json, text/plain"})"));
    EXPECT_EQ(cabecerasJson(Solicitud{}), "{}");
}

// Only 42501, a refused privilege, is shown to depend on the token: 401 invites an anonymous
// caller to sign in, while 403 tells a signed-in one that it will not help. Lost connections and
// shutdowns (08006, 57P01) are 503, so a client can tell them from its own bad request.
TEST(ErrorBd, EstadoSegunSqlstate) {
    struct Caso {
        const char* sqlstate;
        bool conToken;
        http::status estado;
    } casos[] = {
        {"42501", false, http::status::unauthorized},
        {"42501", true, http::status::forbidden},
        {"23505", true, http::status::conflict},
        {"23503", true, http::status::conflict},
        {"42P01", true, http::status::not_found},
        {"P0001", true, http::status::bad_request},
        {"08006", true, http::status::service_unavailable},
        {"57P01", false, http::status::service_unavailable},
        {"22P02", true, http::status::bad_request},
        {"23502", true, http::status::bad_request},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ErrorBd::estadoHttp(c.sqlstate, c.conToken), c.estado) << c.sqlstate << " " << c.conToken;
    }
    const auto r = ErrorBd("42501", "new row violates row-level security policy for table \"x\"", "d", "")
                       .respuesta(true);
    const boost::json::value valor = boost::json::parse(r.body());
    const auto& cuerpo = valor.as_object();
    EXPECT_EQ(cuerpo.at("code"), "42501");
    EXPECT_EQ(cuerpo.at("message"), "new row violates row-level security policy for table \"x\"");
    EXPECT_EQ(cuerpo.at("details"), "d");
    EXPECT_TRUE(cuerpo.at("hint").is_null());
}

TEST(Ajustes, RequeridosYEscucha) {
    const std::map<std::string, std::string> base = {{"PELMARO_BD", "dbname=x"},
                                                     {"PELMARO_JWT_SECRETO", std::string(32, 'j')},
                                                     {"PELMARO_CLAVE_PUBLICA", "k"}};
    // With no PELMARO_ESCUCHA among the settings, the gateway listens on loopback at port 54321.
    const auto a = Ajustes::desde(base);
    EXPECT_EQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.puerto, 54321);
    auto conEscucha = base;
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and are
    // dropped from the host.
    conEscucha["PELMARO_ESCUCHA"] = "[::1]:8080";
    EXPECT_EQ(Ajustes::desde(conEscucha).host, "::1");
    EXPECT_EQ(Ajustes::desde(conEscucha).puerto, 8080);
    for (auto [clave, valor] :
         std::initializer_list<std::pair<const char*, const char*>>{{"PELMARO_BD", ""},
                                                                    {"PELMARO_CLAVE_PUBLICA", ""},
                                                                    {"PELMARO_JWT_SECRETO", "corto"},
                                                                    {"PELMARO_ESCUCHA", "sinpuerto"},
                                                                    {"PELMARO_ESCUCHA", "h:99999"}}) {
        // A fresh copy for each pair, so exactly one setting is bad at a time and the exception
        // can only come from it. 99999 is refused because a port ends at 65535; the secret "corto"
        // has 5 characters where the accepted one has 32.
        auto malo = base;
        malo[clave] = valor;
        EXPECT_THROW(Ajustes::desde(malo), std::runtime_error) << clave << "=" << valor;
    }
}
