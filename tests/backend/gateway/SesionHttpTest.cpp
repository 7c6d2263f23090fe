// The HTTP session in process, with a router of small handlers and short limits: keys, tokens,
// CORS, limits, time-outs and keep-alive, without a database.
#include "ClienteHttp.h"
#include "nucleo/Aceptador.h"
#include "nucleo/ErrorBd.h"
#include "nucleo/Jwt.h"

#include <boost/json/parse.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace gateway;
using prueba::ClienteHttp;

namespace {

const std::string secreto(40, 's');

// Runs a real acceptor on a loopback port, with its io_context on a second thread, while the test
// body talks to it through a blocking client. Each test gets its own server. The routes cover an
// echo, a small body limit, a route without a key and two kinds of failing handler.
class SesionHttpTest : public ::testing::Test {
protected:
    SesionHttpTest() : autenticador(secreto, "clave") {
        // Answers with what the session worked out: the caller's role, the path left after the
        // route's prefix and the number of body bytes read.
        auto eco = [](Peticion& p) -> boost::asio::awaitable<Respuesta> {
            co_return respuestaJson(http::status::ok, boost::json::object{{"rol", p.identidad.rol},
                                                                          {"ruta", p.ruta},
                                                                          {"largo", p.http.body().size()}});
        };
        enrutador.http("/eco", eco);
        enrutador.http("/pequeno", eco, OpcionesRuta{.limiteCuerpo = 16});
        enrutador.http("/libre", eco, OpcionesRuta{.exigeClave = false});
        enrutador.http("/falla", [](Peticion&) -> boost::asio::awaitable<Respuesta> {
            throw std::runtime_error("boom");
            // Never reached, but a co_ keyword is what makes the lambda a coroutine. Without it
            // the throw would happen in the call itself and not when the session awaits the
            // handler.
            co_return Respuesta{};
        });
        enrutador.http("/bd", [](Peticion&) -> boost::asio::awaitable<Respuesta> {
            throw ErrorBd("42501", "permission denied for table x");
            co_return Respuesta{};
        });
        // Port 0 lets the system pick a free port, which cliente() then asks for. The limits are
        // small so the tests reach them quickly: 1024 bytes of headers and one second for a read.
        escucha.emplace(io, "127.0.0.1", 0, enrutador, autenticador,
                        LimitesHttp{.cabeceras = 1024, .lectura = std::chrono::seconds(1)});
        escucha->iniciar();
        // Started last: run() returns as soon as it has no work, so the acceptor must be started
        // first, and the routes are complete before another thread can read them.
        hilo = std::thread([this] { io.run(); });
    }

    ~SesionHttpTest() override {
        // Ends run() even with connections open, so the join returns. The join must come before
        // the members go, since the thread uses them and destroying a joinable std::thread ends
        // the process.
        io.stop();
        hilo.join();
    }

    ClienteHttp cliente() { return ClienteHttp("127.0.0.1", escucha->puerto()); }

    boost::asio::io_context io;
    Enrutador enrutador;
    Autenticador autenticador;
    // Optional so that it can be built in the constructor's body, after the routes. Declared after
    // io, the router and the authenticator, it is destroyed before them.
    std::optional<Aceptador> escucha;
    std::thread hilo;
};

// Builds a whole request around its first line. Each header given must end in "\r\n", as the blank
// line comes from here, and Content-Length is always sent, 0 for no body, so the server knows
// where the request ends.
std::string pedido(std::string_view linea, std::string_view cabeceras = "apikey: clave\r\n",
                   std::string_view cuerpo = {}) {
    return std::string(linea) + "\r\nHost: x\r\n" + std::string(cabeceras) +
           "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" + std::string(cuerpo);
}

} // namespace

// The limits are tested at their edge: 16 bytes pass on /pequeno and 17 do not. The chunked case
// announces no length, its "20" being hexadecimal for 32 bytes, so the limit has to be applied to
// the body as it is read. A refused privilege is 401 for anon and 403 with a token, carrying the
// SQLSTATE as its code.
TEST_F(SesionHttpTest, RespuestasSegunClaveTokenYRuta) {
    const std::string token = Jwt::firmar(
        boost::json::object{
            {"sub", "u"}, {"role", "authenticated"}, {"aud", "authenticated"}, {"exp", 4000000000}},
        secreto);
    struct Caso {
        const char* nombre;
        std::string bytes;
        http::status estado;
        const char* codigo; // expected JSON "code", or nullptr
    } casos[] = {
        {"anon", pedido("GET /eco/a?b=c HTTP/1.1"), http::status::ok, nullptr},
        {"no key", pedido("GET /eco HTTP/1.1", ""), http::status::unauthorized, "401"},
        {"wrong key", pedido("GET /eco HTTP/1.1", "apikey: otra\r\n"), http::status::unauthorized, "401"},
        {"route without key", pedido("GET /libre HTTP/1.1", ""), http::status::ok, nullptr},
        {"bad token", pedido("GET /eco HTTP/1.1", "apikey: clave\r\nAuthorization: Bearer x.y.z\r\n"),
         http::status::unauthorized, "PGRST301"},
        {"unknown route", pedido("GET /nada HTTP/1.1"), http::status::not_found, "404"},
        {"handler fails", pedido("GET /falla HTTP/1.1"), http::status::internal_server_error, "500"},
        {"refused privilege as anon", pedido("GET /bd HTTP/1.1"), http::status::unauthorized, "42501"},
        {"refused privilege signed in",
         pedido("GET /bd HTTP/1.1", "apikey: clave\r\nAuthorization: Bearer " + token + "\r\n"),
         http::status::forbidden, "42501"},
        {"body over the route's limit",
         pedido("POST /pequeno HTTP/1.1", "apikey: clave\r\n", std::string(17, 'x')),
         http::status::payload_too_large, "413"},
        {"chunked body over the route's limit",
         "POST /pequeno HTTP/1.1\r\nHost: x\r\napikey: clave\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" +
             std::string(32, 'x') + "\r\n0\r\n\r\n",
         http::status::payload_too_large, "413"},
        {"body at the route's limit",
         pedido("POST /pequeno HTTP/1.1", "apikey: clave\r\n", std::string(16, 'x')), http::status::ok,
         nullptr},
        {"headers too large",
         pedido("GET /eco HTTP/1.1", "apikey: clave\r\nX-Relleno: " + std::string(2000, 'r') + "\r\n"),
         http::status::request_header_fields_too_large, "431"},
        {"not HTTP", "HELLO THERE\r\n\r\n", http::status::bad_request, "400"},
    };
    for (const auto& c : casos) {
        // A new connection for each case, since one left unusable by a bad request must not affect
        // the next.
        auto cl = cliente();
        const auto r = cl.pedir(c.bytes);
        EXPECT_EQ(r.result(), c.estado) << c.nombre;
        // Checked on errors as well: without this header a browser hides the answer from the page,
        // which then could not read the error's code.
        EXPECT_EQ(r[http::field::access_control_allow_origin], "*") << c.nombre;
        if (c.codigo) {
            EXPECT_EQ(boost::json::parse(r.body()).at("code"), c.codigo) << c.nombre;
        }
    }
}

TEST_F(SesionHttpTest, PreflightSinClave) {
    auto cl = cliente();
    // A browser sends a preflight without the page's own headers, so no apikey can be required
    // here, although /eco demands one of other requests.
    const auto r = cl.pedir(pedido(
        "OPTIONS /eco HTTP/1.1", "Origin: http://a\r\nAccess-Control-Request-Method: POST\r\n"
                                 "Access-Control-Request-Headers: apikey, authorization, x-client-info\r\n"));
    EXPECT_EQ(r.result(), http::status::no_content);
    EXPECT_EQ(r[http::field::access_control_allow_headers], "apikey, authorization, x-client-info");
    EXPECT_NE(r[http::field::access_control_allow_methods].find("PATCH"), std::string_view::npos);
}

TEST_F(SesionHttpTest, MantieneLaConexionYCabezaSinCuerpo) {
    auto cl = cliente();
    // The client is told that this answers a HEAD, or it would wait for the bytes Content-Length
    // announces and never get them.
    const auto a = cl.pedir(pedido("HEAD /eco HTTP/1.1"), true);
    EXPECT_EQ(a.result(), http::status::ok);
    EXPECT_NE(a[http::field::content_length], "0");
    // Were a body sent after the HEAD answer, this read would parse it as a status line and fail.
    const auto b = cl.pedir(pedido("POST /eco/x HTTP/1.1", "apikey: clave\r\n", "{}"));
    EXPECT_EQ(b.result(), http::status::ok);
    // The handler sees the path without its route's prefix: "/eco/x" arrives as "/x".
    EXPECT_EQ(boost::json::parse(b.body()).at("ruta"), "/x");
    EXPECT_EQ(boost::json::parse(b.body()).at("largo"), 2);
    // "Connection: close" ends the keep-alive that the requests before it relied on; the answer
    // still comes first, and then the end of the stream.
    const auto c = cl.pedir(pedido("GET /eco HTTP/1.1", "apikey: clave\r\nConnection: close\r\n"));
    EXPECT_EQ(c.result(), http::status::ok);
    EXPECT_TRUE(cl.cerrada());
}

// Each case stops where the server must keep waiting: the first lacks the blank line that ends the
// headers, the second sends 5 of its 10 body bytes. The fixture's read limit is one second.
TEST_F(SesionHttpTest, ClienteLentoRecibe408) {
    struct Caso {
        const char* nombre;
        const char* bytes;
    } casos[] = {
        {"header stops half-way", "GET /eco HTTP/1.1\r\nHost: x\r\n"},
        {"body stops half-way",
         "POST /eco HTTP/1.1\r\nHost: x\r\napikey: clave\r\nContent-Length: 10\r\n\r\n12345"},
    };
    // The 408 comes only from the read's timer, so getting it at all shows the time-out fired; how long it
    // took depends on the machine and is not checked. A session that never timed out would leave this read
    // waiting until the test run's own limit.
    for (const auto& c : casos) {
        auto cl = cliente();
        cl.enviar(c.bytes);
        const auto r = cl.leer();
        EXPECT_EQ(r.result(), http::status::request_timeout) << c.nombre;
        EXPECT_EQ(boost::json::parse(r.body()).at("code"), "408") << c.nombre;
        EXPECT_TRUE(cl.cerrada()) << c.nombre;
    }
    // A keep-alive connection that stays idle is closed without a word.
    auto cl = cliente();
    EXPECT_EQ(cl.pedir(pedido("GET /eco HTTP/1.1")).result(), http::status::ok);
    // cerrada() is true only if its read finds the end of the stream or a reset, so a 408 sent to
    // the idle connection would give it a byte and fail this.
    EXPECT_TRUE(cl.cerrada());
}

TEST_F(SesionHttpTest, EsperaContinuarSoloSiElCuerpoCabe) {
    {
        auto cl = cliente();
        // The body is held back until the interim answer arrives. A 1xx response has no body, so
        // the client's parser takes it as a complete message and the final answer is left for the
        // next read.
        const auto interina = cl.pedir("POST /eco HTTP/1.1\r\nHost: x\r\napikey: clave\r\nExpect: "
                                       "100-continue\r\nContent-Length: 4\r\n\r\n");
        EXPECT_EQ(interina.result(), http::status::continue_);
        const auto r = cl.pedir("abcd");
        EXPECT_EQ(r.result(), http::status::ok);
        EXPECT_EQ(boost::json::parse(r.body()).at("largo"), 4);
    }
    {
        // Refused on the header alone: the client need not send the body at all.
        auto cl = cliente();
        // 99 bytes are announced against a limit of 16 and none are sent. A server that waited for
        // them would run into its read limit and answer 408 instead of 413.
        const auto r = cl.pedir("POST /pequeno HTTP/1.1\r\nHost: x\r\napikey: clave\r\nExpect: "
                                "100-continue\r\nContent-Length: 99\r\n\r\n");
        EXPECT_EQ(r.result(), http::status::payload_too_large);
    }
}
