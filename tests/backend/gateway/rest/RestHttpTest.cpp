// /rest/v1 over the wire against the real gateway and database: bad input gets a clear 4xx, a refused
// write leaves nothing behind, requests answered together on shared connections each get their own answer,
// a dropped database connection is reopened, and statements kept prepared follow changes of the schema.
#include "../ClienteHttp.h"
#include "../EntornoPrueba.h"
#include "../GatewayHijo.h"
#include "nucleo/ConexionBd.h"
#include "nucleo/Jwt.h"

#include <boost/json/parse.hpp>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using namespace gateway;
using prueba::ClienteHttp;

namespace {

// Checks the REST interface from both ends: tests send raw request bytes to the gateway over HTTP
// and use a direct database connection to prepare rows and look at what a request left behind.
// SetUpTestSuite runs once before the tests and fills the static state they share: the gateway's
// address, one user, one project with that user as admin, and a signed token. pedido puts the
// token into each request it builds, so it works only after that setup. Rows written here are not
// removed at the end, so a test that counts rows relies on its own titles or project filter.
class RestHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        entorno = prueba::entornoPrueba();
        // Checked before the operator[] lookups below, which would quietly insert an empty string
        // for a missing key. A failed ASSERT returns from this function at once, so the fields
        // after it stay unset.
        ASSERT_TRUE(entorno.count("PELMARO_PRUEBA_URL")) << "the fixture started no gateway";
        const auto direccion = prueba::direccionGateway(entorno["PELMARO_PRUEBA_URL"]);
        host = direccion.host;
        puerto = direccion.puerto;
        bd = std::make_unique<ConexionBd>(entorno["PELMARO_PRUEBA_BD"]);
        // The random UUID in the address keeps repeated runs against one database from colliding
        // on the same email.
        usuario =
            *bd->consulta(
                   "insert into auth.users (email, raw_user_meta_data, email_confirmed_at) "
                   "values ('http-' || gen_random_uuid() || '@prueba.test', '{\"nombre\":\"H\"}', now()) "
                   "returning id")
                 .filas.at(0)
                 .at(0);
        proyecto = *bd->consulta("insert into public.proyectos (nombre) values ('HTTP') returning id")
                        .filas.at(0)
                        .at(0);
        // The user's id doubles as perfil_id. This membership is what sets the project apart from
        // the one in EscrituraRechazadaNoDejaNada that the caller is not in, where a write is
        // answered with 403.
        bd->consulta(
            "insert into public.proyecto_miembros (proyecto_id, perfil_id, rol) values ($1, $2, 'admin')",
            {proyecto, usuario});
        // One token serves the whole suite and expires 600 seconds after setup, so the tests must
        // finish within ten minutes of it.
        token = Jwt::firmar(boost::json::object{{"sub", usuario},
                                                {"role", "authenticated"},
                                                {"aud", "authenticated"},
                                                {"exp", std::time(nullptr) + 600}},
                            entorno["PELMARO_PRUEBA_JWT_SECRETO"]);
    }

    static void TearDownTestSuite() { bd.reset(); }

    // Builds the complete bytes of a request. linea is the method and target without the HTTP
    // version, and extra must hold whole header lines, each ending in \r\n, because Content-Length
    // follows it directly. The length counts bytes, not characters, and is sent as 0 when there is
    // no body.
    static std::string pedido(std::string_view linea, std::string_view cuerpo = {},
                              std::string_view extra = {}) {
        return std::string(linea) + " HTTP/1.1\r\nHost: x\r\napikey: " + entorno["PELMARO_PRUEBA_CLAVE"] +
               "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\n" +
               std::string(extra) + "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" +
               std::string(cuerpo);
    }

    // Counts titles that start with marca, in all projects and past the gateway. The mark goes
    // into a LIKE pattern, so a % or _ inside it would act as a wildcard. The count comes back as
    // text, hence comparisons with "0".
    static std::string contar(std::string_view marca) {
        return *bd->consulta("select count(*)::text from public.publicaciones where titulo like $1",
                             {std::string(marca) + "%"})
                    .filas.at(0)
                    .at(0);
    }

    static inline std::map<std::string, std::string> entorno;
    static inline std::string host;
    static inline unsigned short puerto = 0;
    static inline std::unique_ptr<ConexionBd> bd;
    static inline std::string usuario, proyecto, token;
};

} // namespace

TEST_F(RestHttpTest, EntradaMalaEsUn4xxClaro) {
    const std::string p = proyecto;
    // A null codigo means that only the status is checked. The oversized body is 9 MiB of spaces
    // between brackets, 9437186 bytes, which is still valid JSON, so its size is the one reason to
    // refuse it. In the UTF-8 cases, \xc3 opens a two-byte sequence that \x28 cannot continue, and
    // the byte ff never occurs in UTF-8.
    struct Caso {
        const char* nombre;
        std::string bytes;
        http::status estado;
        const char* codigo;
    } casos[] = {
        {"malformed JSON", pedido("POST /rest/v1/publicaciones", R"({"titulo":)"), http::status::bad_request,
         "PGRST102"},
        {"invalid UTF-8 in the body", pedido("POST /rest/v1/publicaciones", "{\"titulo\":\"\xc3\x28\"}"),
         http::status::bad_request, "PGRST102"},
        {"invalid UTF-8 in the query", pedido("GET /rest/v1/publicaciones?titulo=eq.%ff"),
         http::status::bad_request, "PGRST100"},
        {"bad filter", pedido("GET /rest/v1/publicaciones?titulo=eqx"), http::status::bad_request,
         "PGRST100"},
        {"bad in list", pedido("GET /rest/v1/publicaciones?id=in.(a"), http::status::bad_request, "PGRST100"},
        {"unknown table", pedido("GET /rest/v1/no_hay"), http::status::not_found, "42P01"},
        {"unknown column", pedido("GET /rest/v1/publicaciones?select=no_hay"), http::status::bad_request,
         "42703"},
        {"value of the wrong type", pedido("GET /rest/v1/publicaciones?id=eq.no-es-uuid"),
         http::status::bad_request, "22P02"},
        {"unknown procedure", pedido("POST /rest/v1/rpc/no_hay", "{}"), http::status::not_found, "PGRST202"},
        {"a table's private column", pedido("GET /rest/v1/perfiles?select=id&id=eq." + usuario),
         http::status::ok, nullptr},
        {"oversized body",
         pedido("POST /rest/v1/publicaciones", "[" + std::string(9 * 1024 * 1024, ' ') + "]"),
         http::status::payload_too_large, "413"},
    };
    for (const auto& c : casos) {
        // A new connection for each case, so one that the gateway closes after a refusal cannot
        // spoil the next case.
        ClienteHttp cl(host, puerto);
        http::response<http::string_body> r;
        // A failed exchange is recorded against its own case and the loop goes on, so the
        // remaining cases still run.
        try {
            r = cl.pedir(c.bytes);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.nombre << ": " << e.what();
            continue;
        }
        EXPECT_EQ(r.result(), c.estado) << c.nombre << ": " << r.body();
        if (c.codigo) {
            EXPECT_EQ(boost::json::parse(r.body()).at("code").as_string(), c.codigo) << c.nombre;
        }
    }
}

TEST_F(RestHttpTest, EscrituraRechazadaNoDejaNada) {
    const std::string p = proyecto;
    // Two rows that are each acceptable alone. What gets them refused is the Accept header of the
    // second case, which asks for a single object when two rows come back.
    const std::string dos = R"([{"proyecto_id":")" + p + R"(","titulo":"atomica-1"},{"proyecto_id":")" + p +
                            R"(","titulo":"atomica-2"}])";
    // In the first case the row before the bad one is valid, so a gateway that kept rows one by
    // one would leave "atomica-1" behind.
    struct Caso {
        const char* nombre;
        std::string bytes;
        http::status estado;
    } casos[] = {
        {"second row breaks a constraint",
         pedido("POST /rest/v1/publicaciones", R"([{"proyecto_id":")" + p +
                                                   R"(","titulo":"atomica-1"},{"proyecto_id":")" + p +
                                                   R"(","titulo":null}])"),
         http::status::bad_request},
        {"one object asked, two rows written",
         pedido("POST /rest/v1/publicaciones", dos,
                "Accept: application/vnd.pgrst.object+json\r\nPrefer: return=representation\r\n"),
         http::status::not_acceptable},
        {"row of a project the caller is not in",
         pedido("POST /rest/v1/publicaciones",
                R"({"proyecto_id":"00000000-0000-0000-0000-000000000000","titulo":"atomica-x"})"),
         http::status::forbidden},
    };
    for (const auto& c : casos) {
        ClienteHttp cl(host, puerto);
        const auto r = cl.pedir(c.bytes);
        EXPECT_EQ(r.result(), c.estado) << c.nombre << ": " << r.body();
        // The prefix covers atomica-1, atomica-2 and atomica-x, so this one count serves all the
        // cases. It expects the table to hold no such title from elsewhere.
        EXPECT_EQ(contar("atomica"), "0") << c.nombre;
    }

    // An update asked to return one object that would touch two rows changes neither.
    bd->consulta("insert into public.publicaciones (proyecto_id, titulo, pilar) values ($1, 'doble-1', 'a'), "
                 "($1, 'doble-2', 'a')",
                 {p});
    ClienteHttp cl(host, puerto);
    const auto r2 = cl.pedir(
        pedido("PATCH /rest/v1/publicaciones?proyecto_id=eq." + p + "&pilar=eq.a", R"({"pilar":"b"})",
               "Accept: application/vnd.pgrst.object+json\r\nPrefer: return=representation\r\n"));
    EXPECT_EQ(r2.result(), http::status::not_acceptable) << r2.body();
    EXPECT_EQ(boost::json::parse(r2.body()).at("code").as_string(), "PGRST116");
    // The filter matched both rows, so an update that was kept despite the 406 would show here as
    // "2".
    EXPECT_EQ(
        *bd->consulta(
               "select count(*)::text from public.publicaciones where pilar = 'b' and proyecto_id = $1", {p})
             .filas.at(0)
             .at(0),
        "0");
}

// A gateway of its own, whose database connections carry a name, so that cutting them disturbs no
// other test sharing the fixture.
// Many requests at once share the gateway's few database connections, several in flight on each: every
// answer, a refusal among them, reaches the request it belongs to.
TEST_F(RestHttpTest, PeticionesALaVezRecibenCadaUnaSuRespuesta) {
    // Each project's name carries its index, so the body of an answer tells which request it was
    // meant for.
    std::vector<std::string> proyectos;
    for (int k = 0; k < 6; ++k) {
        const std::string nombre = "A la vez " + std::to_string(k);
        proyectos.push_back(
            *bd->consulta("insert into public.proyectos (nombre) values ($1) returning id", {nombre})
                 .filas.at(0)
                 .at(0));
        bd->consulta(
            "insert into public.proyecto_miembros (proyecto_id, perfil_id, rol) values ($1, $2, 'admin')",
            {proyectos.back(), usuario});
    }
    constexpr int clientes = 32;
    std::vector<std::unique_ptr<ClienteHttp>> conexiones;
    for (int i = 0; i < clientes; ++i) {
        conexiones.push_back(std::make_unique<ClienteHttp>(host, puerto));
    }
    // Refuses clients 4, 9, 14, 19, 24 and 29, so failing queries are mixed in among good ones in
    // every round.
    const auto rechazada = [](int i) { return i % 5 == 4; };
    for (int ronda = 0; ronda < 4; ++ronda) {
        // All 32 requests go out before any answer is read, which is what puts them in flight
        // together. Client 7 asks for project 7 % 6 = 1 and must read back "A la vez 1", while its
        // neighbours ask for something else, so swapped answers show up.
        for (int i = 0; i < clientes; ++i) {
            const std::string destino = rechazada(i) ? "/rest/v1/proyectos?select=nombre&id=eq.no-es-uuid"
                                                     : "/rest/v1/proyectos?select=nombre&id=eq." +
                                                           proyectos[static_cast<std::size_t>(i % 6)];
            conexiones[static_cast<std::size_t>(i)]->enviar(pedido("GET " + destino));
        }
        // Reads in client order whatever order the gateway answers in, since an early answer waits
        // in its own socket. Each one must be read before the next round reuses the connection.
        for (int i = 0; i < clientes; ++i) {
            const auto r = conexiones[static_cast<std::size_t>(i)]->leer();
            if (rechazada(i)) {
                EXPECT_EQ(r.result(), http::status::bad_request) << "request " << i << ": " << r.body();
                EXPECT_NE(r.body().find("22P02"), std::string::npos) << "request " << i << ": " << r.body();
            } else {
                EXPECT_EQ(r.result(), http::status::ok) << "request " << i;
                EXPECT_EQ(r.body(), "[{\"nombre\":\"A la vez " + std::to_string(i % 6) + "\"}]")
                    << "request " << i;
            }
        }
    }
}

// Starts a second gateway on the fixture's database, reads once through it, ends its database
// sessions from outside and expects the following reads to succeed as if nothing had happened.
TEST_F(RestHttpTest, ConexionCortadaSeReabre) {
    const char* binario = std::getenv("PELMARO_GATEWAY");
    ASSERT_TRUE(binario) << "PELMARO_GATEWAY names the gateway binary";
    std::string conninfo;
    {
        std::ifstream conf(entorno["PELMARO_PRUEBA_DIR"] + "/gateway.conf");
        std::string linea;
        while (std::getline(conf, linea)) {
            if (linea.starts_with("PELMARO_BD=")) {
                // 11 is the length of "PELMARO_BD=". If the key appears more than once, the last
                // line wins.
                conninfo = linea.substr(11);
            }
        }
    }
    ASSERT_FALSE(conninfo.empty());
    // The name is added as one more keyword=value pair, so the connection string must be in that
    // form. The query on pg_stat_activity below finds this gateway's sessions by it.
    const prueba::GatewayHijo propio(binario,
                                     {"PELMARO_BD=" + conninfo + " application_name=gateway_reconexion",
                                      "PELMARO_CONFIG=" + entorno["PELMARO_PRUEBA_DIR"] + "/gateway.conf"});

    // An exception becomes nullopt, which equals no status, so a dropped client connection fails
    // the comparison instead of ending the test.
    const auto leer = [&]() -> std::optional<http::status> {
        try {
            ClienteHttp cl("127.0.0.1", propio.puerto);
            return cl.pedir(pedido("GET /rest/v1/proyectos?select=id&id=eq." + proyecto)).result();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // Shows that the gateway could serve this read before the cut, so a later failure points to
    // the reconnection.
    ASSERT_EQ(leer(), http::status::ok);
    // Materialised first, so the cut never reaches a connection of another name.
    const auto cortadas =
        bd->consulta("with objetivo as materialized (select pid from pg_stat_activity "
                     "where application_name = 'gateway_reconexion') "
                     "select count(*)::text from objetivo where pg_terminate_backend(pid, 5000)");
    // With nothing cut, the reads below would prove nothing.
    ASSERT_NE(cortadas.filas.at(0).at(0), "0");
    // Even the first read must succeed: the client is not expected to retry. Repeating it gives
    // other cut connections a chance to be picked as well.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(leer(), http::status::ok) << "request " << i << " after the connections were cut";
    }
}

TEST_F(RestHttpTest, ElCatalogoSigueAlEsquema) {
    const auto leer = [&](const std::string& destino) {
        ClienteHttp cl(host, puerto);
        return cl.pedir(pedido("GET " + destino)).result();
    };
    // A name is looked up afresh at most once a second, so each change waits that long.
    const auto esperar = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    // Clears what an interrupted earlier run may have left, since the create below would fail on
    // an existing table.
    bd->consulta("drop table if exists public.catalogo_prueba");
    bd->consulta("create table public.catalogo_prueba (id int primary key)");
    // The token carries the role authenticated, which needs this right to read a newly created
    // table.
    bd->consulta("grant select on public.catalogo_prueba to authenticated");
    esperar();
    EXPECT_EQ(leer("/rest/v1/catalogo_prueba?select=id"), http::status::ok) << "new table";
    bd->consulta("alter table public.catalogo_prueba add column nueva text");
    esperar();
    EXPECT_EQ(leer("/rest/v1/catalogo_prueba?select=nueva"), http::status::ok) << "new column";
    bd->consulta("drop table public.catalogo_prueba");
    // No wait after the drop, so the gateway may still remember the table and must answer 404 all
    // the same. The second read checks that the answer holds.
    EXPECT_EQ(leer("/rest/v1/catalogo_prueba?select=id"), http::status::not_found) << "dropped table";
    EXPECT_EQ(leer("/rest/v1/catalogo_prueba?select=id"), http::status::not_found) << "dropped table, again";
}

TEST_F(RestHttpTest, LasSentenciasPreparadasSiguenAlEsquema) {
    // A name is looked up afresh at most once a second, so each change waits that long.
    const auto esperar = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    bd->consulta("drop table if exists public.preparada_prueba");
    // nombre starts as varchar(20) so that its type can change later while the text of the select
    // stays the same.
    bd->consulta("create table public.preparada_prueba (id int primary key, nombre varchar(20), extra text)");
    bd->consulta("grant select on public.preparada_prueba to authenticated");
    bd->consulta("insert into public.preparada_prueba values (1, 'uno', 'x')");
    esperar();
    // One client connection: its requests stay on one I/O thread and take that thread's database
    // connections in turn, so sixteen reach each of them more than once.
    ClienteHttp cl(host, puerto);
    const auto leer = [&](const std::string& columna) {
        return cl.pedir(pedido("GET /rest/v1/preparada_prueba?select=" + columna));
    };
    // Compares the exact body on each of the 16 reads, so a single database connection with a
    // stale statement is enough to fail it, and the message tells at which stage.
    const auto leerTodas = [&](const std::string& columna, const std::string& esperado, const char* cuando) {
        for (int i = 0; i < 16; ++i) {
            const auto r = leer(columna);
            EXPECT_EQ(r.result(), http::status::ok) << cuando << ", read " << i << ": " << r.body();
            EXPECT_EQ(r.body(), esperado) << cuando << ", read " << i;
        }
    };
    // These first rounds also get the statements in use before the schema changes.
    leerTodas("nombre", R"([{"nombre":"uno"}])", "before any change");
    leerTodas("extra", R"([{"extra":"x"}])", "before any change");

    // The same statement text now returns another type: read as before, not refused.
    bd->consulta("alter table public.preparada_prueba alter column nombre type text");
    // The new value shows that later reads return current data and not an earlier result. No wait
    // is needed, as the column keeps its name.
    bd->consulta("update public.preparada_prueba set nombre = 'dos'");
    leerTodas("nombre", R"([{"nombre":"dos"}])", "after the column's type changed");

    // A text first run while its column is gone: its preparation is refused (the gateway's catalogue still
    // knows the column). Once the column is back, it is prepared again.
    bd->consulta("alter table public.preparada_prueba drop column extra");
    // "id,extra" has not been requested before, so no connection holds it from earlier. The reads
    // follow the drop without a wait, while the column is still remembered, and any status but 200
    // is accepted.
    for (int i = 0; i < 16; ++i) {
        EXPECT_NE(leer("id,extra").result(), http::status::ok) << "read " << i << " of a dropped column";
    }
    // The default also fills the existing row, so a correct read now gives "y", while the old "x"
    // would betray stale data.
    bd->consulta("alter table public.preparada_prueba add column extra text default 'y'");
    esperar();
    leerTodas("id,extra", R"([{"id":1,"extra":"y"}])", "after the column came back");
    // Goes back to a statement that worked before the refusals, to check that they did not upset
    // it on the same connections.
    leerTodas("nombre", R"([{"nombre":"dos"}])", "after the column came back");
    bd->consulta("drop table public.preparada_prueba");
}
