// Read bodies the gateway writes itself must be the same JSON value as Postgres's json_agg of the same rows,
// over every column type the tables use, NULLs and awkward text included.
#include "../ClienteHttp.h"
#include "../EntornoPrueba.h"
#include "nucleo/ConexionBd.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace gateway;
using prueba::ClienteHttp;

namespace {

// One row per awkward case; the last is all NULLs. Quoted literals take the first row's types.
constexpr const char* vista = R"SQL(
create or replace view public.prueba_cuerpo_json as
select * from (values
  (1, 'comillas "dobles", barra \ y /'::text, 'corto'::varchar(10), 'ab'::char(4), 'nombre'::name,
   '7b0c6f1e-1d2a-4c3b-9e8f-0a1b2c3d4e5f'::uuid, true, 1::smallint, 9007199254740993::bigint, 12.50::numeric,
   '2026-12-16 10:00:00.123456+00'::timestamptz, '2026-02-28'::date, array['a', 'b"c', null]::text[],
   '{"k": [1, "x\u0001", null], "ñ": {"z": 1.0}}'::jsonb, 1.5::double precision, '\x00ff'::bytea),
  (2, E'control \x01\x08\x09\x0a\x0c\x0d\x1f fin', 'x"y', 'c', 'a\b', '00000000-0000-0000-0000-000000000000',
   false, '-32768', '-9223372036854775808', -0.000001, '1999-12-31 23:59:59-05', '0001-01-01', '{}'::text[],
   '[]', 'Infinity', ''::bytea),
  (3, 'ñandú, 中文, emoji 😀, separador ' || U&'\2028' || ' y ' || U&'\2029', '', ' ', '', null,
   null, '0', '0', 123456789012345678901234567890.123456789, 'infinity', 'infinity', array[''], 'null',
   'NaN', null),
  (4, '', null, null, null, null, null, null, null, null, null, null, null, '"cadena"', '-0', null),
  (5, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null)
) as v(id, texto, corto, fijo, nombre, uid, activo, pequeno, grande, decimal, momento, dia, etiquetas, datos,
       doble, bytes)
)SQL";

// Holds one environment, address and database connection for the whole suite. The views are
// created over the direct connection and read through the gateway, so both sides of each
// comparison come from the same rows.
class CuerpoJsonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        entorno = prueba::entornoPrueba();
        // A failure here leaves the set-up early with bd still null, which TearDownTestSuite has
        // to allow for.
        ASSERT_TRUE(entorno.count("PELMARO_PRUEBA_URL")) << "the fixture started no gateway";
        const auto direccion = prueba::direccionGateway(entorno["PELMARO_PRUEBA_URL"]);
        host = direccion.host;
        puerto = direccion.puerto;
        // This connection goes around the gateway; it creates the views and later computes the
        // reference JSON.
        bd = std::make_unique<ConexionBd>(entorno["PELMARO_PRUEBA_BD"]);
        bd->consulta(vista);
        // Read access is granted to both roles, because a new view is not readable by other roles
        // unless it is granted.
        bd->consulta("grant select on public.prueba_cuerpo_json to anon, authenticated");
        // Megabytes of the same rows: a body this large leaves in pieces while it is written.
        bd->consulta("create or replace view public.prueba_cuerpo_json_grande as select g, v.* from "
                     "generate_series(1, 2000) as g, public.prueba_cuerpo_json as v");
        // The large view crosses 2000 numbers with the 5 rows, giving 10000 rows, hence the range
        // 0-9999 expected below.
        bd->consulta("grant select on public.prueba_cuerpo_json_grande to anon, authenticated");
        // The gateway learns of a new relation when its cached catalogue is over a second old.
        for (int i = 0;
             i < 50 && pedir("GET /rest/v1/prueba_cuerpo_json?select=id").result() != http::status::ok; ++i) {
            // Waits at most 50 times 100 ms, about five seconds besides the requests. If the view
            // never appears the loop just ends, and the tests report the bad status themselves.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    static void TearDownTestSuite() {
        // The pointer is null when the set-up stopped before connecting.
        if (bd) {
            // The large view selects from the small one and has to go first, since Postgres
            // refuses to drop a view that another depends on.
            bd->consulta("drop view if exists public.prueba_cuerpo_json_grande");
            bd->consulta("drop view if exists public.prueba_cuerpo_json");
        }
        bd.reset();
    }

    // Takes the method and target without the HTTP version. Each header in extra must end with its
    // own CRLF, because the blank line that closes the head is added right after it. Pass cabeza
    // as true for HEAD, whose reply announces a length but has no body to read.
    static http::response<http::string_body> pedir(const std::string& linea, std::string_view extra = {},
                                                   bool cabeza = false) {
        // A new client for each request, so no reply depends on what an earlier one left on a
        // connection.
        ClienteHttp cl(host, puerto);
        return cl.pedir(linea + " HTTP/1.1\r\nHost: x\r\napikey: " + entorno["PELMARO_PRUEBA_CLAVE"] +
                            "\r\n" + std::string(extra) + "\r\n",
                        cabeza);
    }

    // Returns the first column of the first row. The query must give at least one row, or at()
    // throws, and the value must not be NULL, as it is dereferenced unchecked.
    static std::string deBd(const std::string& sql) { return *bd->consulta(sql).filas.at(0).at(0); }

    static inline std::map<std::string, std::string> entorno;
    static inline std::string host;
    static inline unsigned short puerto = 0;
    static inline std::unique_ptr<ConexionBd> bd;
};

// Equal as JSON values, and every object's keys in the same order.
void mismoValor(const boost::json::value& a, const boost::json::value& b, const std::string& donde) {
    // Kinds are compared first, so that 1 and 1.0, an integer and a double to the parser, do not
    // pass as the same value. The ASSERT leaves only this call, not the test that made it.
    ASSERT_EQ(a.kind(), b.kind()) << donde;
    if (a.is_array()) {
        ASSERT_EQ(a.as_array().size(), b.as_array().size()) << donde;
        for (std::size_t i = 0; i < a.as_array().size(); ++i) {
            // The path grows with each level, as in "every column[2]", so a failure names the row
            // it is in.
            mismoValor(a.as_array()[i], b.as_array()[i], donde + "[" + std::to_string(i) + "]");
        }
    } else if (a.is_object()) {
        // Object equality in Boost.JSON ignores key order, so the keys are listed and compared on
        // their own before the values.
        std::vector<std::string> ka, kb;
        for (const auto& kv : a.as_object()) {
            ka.emplace_back(kv.key());
        }
        for (const auto& kv : b.as_object()) {
            kb.emplace_back(kv.key());
        }
        ASSERT_EQ(ka, kb) << donde;
        EXPECT_EQ(a, b) << donde << ": " << boost::json::serialize(a) << " vs " << boost::json::serialize(b);
    } else {
        EXPECT_EQ(a, b) << donde;
    }
}

TEST_F(CuerpoJsonTest, IgualQueElJsonDePostgres) {
    constexpr const char* objeto = "Accept: application/vnd.pgrst.object+json\r\n";
    struct Caso {
        const char* nombre;
        std::string consulta;   // of the request
        // Has to select the same columns and rows in the same order as consulta, since arrays are
        // compared position by position.
        std::string referencia; // the same rows, for json_agg
        const char* extra;
        // The expected Content-Range: first and last row, then the total. Offset 1 with limit 2
        // gives 1-2, no rows give a star instead of a range, and the total is a star unless an
        // exact count was asked for.
        const char* rango;
    } casos[] = {
        {"every column", "select=*&order=id", "select * from public.prueba_cuerpo_json order by id", "",
         "0-4/*"},
        {"chosen columns, reordered", "select=datos,texto,id,bytes&order=id.desc",
         "select datos, texto, id, bytes from public.prueba_cuerpo_json order by id desc", "", "0-4/*"},
        {"a page", "order=id&limit=2&offset=1",
         "select * from public.prueba_cuerpo_json order by id limit 2 offset 1", "", "1-2/*"},
        {"a filter on text", "texto=eq.&select=id,texto",
         "select id, texto from public.prueba_cuerpo_json where texto = ''", "", "0-0/*"},
        {"no rows", "id=eq.99", "select * from public.prueba_cuerpo_json where id = 99", "", "*/*"},
        {"the exact count keeps Postgres's body", "order=id",
         "select * from public.prueba_cuerpo_json order by id", "Prefer: count=exact\r\n", "0-4/5"},
        {"a body sent in pieces", "order=g,id",
         "select * from public.prueba_cuerpo_json_grande order by g, id", "", "0-9999/*"},
    };
    for (const auto& c : casos) {
        // The view to request is taken from the reference query, so the two cannot name different
        // relations.
        const std::string relacion = c.referencia.find("_grande") != std::string::npos
                                         ? "prueba_cuerpo_json_grande"
                                         : "prueba_cuerpo_json";
        const auto r = pedir("GET /rest/v1/" + relacion + "?" + c.consulta, c.extra);
        ASSERT_EQ(r.result(), http::status::ok) << c.nombre << ": " << r.body();
        EXPECT_EQ(r[http::field::content_range], c.rango) << c.nombre;
        EXPECT_EQ(r[http::field::content_type], "application/json; charset=utf-8") << c.nombre;
        // json_agg over no rows gives NULL, so coalesce turns it into the empty array that the
        // gateway answers for id=eq.99.
        const auto esperado =
            deBd("select coalesce(json_agg(_r), '[]')::text from (" + c.referencia + ") as _r");
        boost::json::value cuerpo;
        // Parsing also proves the body is complete: one cut short between pieces would throw here.
        ASSERT_NO_THROW(cuerpo = boost::json::parse(r.body())) << c.nombre << ": " << r.body();
        mismoValor(cuerpo, boost::json::parse(esperado), c.nombre);
    }

    // The one-object form: the row itself, or 406 unless there is exactly one.
    for (int id = 1; id <= 5; ++id) {
        // Each id selects one row, down to row 5, whose columns other than id are all NULL.
        const auto r = pedir("GET /rest/v1/prueba_cuerpo_json?id=eq." + std::to_string(id), objeto);
        ASSERT_EQ(r.result(), http::status::ok) << id << ": " << r.body();
        EXPECT_EQ(r[http::field::content_type], "application/vnd.pgrst.object+json; charset=utf-8");
        // row_to_json gives the bare object, without the array json_agg would put around it.
        const auto esperado =
            deBd("select row_to_json(_r)::text from public.prueba_cuerpo_json as _r where id = " +
                 std::to_string(id));
        mismoValor(boost::json::parse(r.body()), boost::json::parse(esperado),
                   "object " + std::to_string(id));
    }
    // The first filter matches rows 4 and 5 and the second none, so both too many and too few are
    // refused.
    for (const char* filtro : {"id=gt.3", "id=eq.99"}) {
        const auto r = pedir(std::string("GET /rest/v1/prueba_cuerpo_json?") + filtro, objeto);
        EXPECT_EQ(r.result(), http::status::not_acceptable) << filtro;
        EXPECT_EQ(boost::json::parse(r.body()).at("code").as_string(), "PGRST116") << filtro;
    }
}

// HEAD answers GET's headers, its length included, without the body; also for a body sent in pieces.
TEST_F(CuerpoJsonTest, CabezaComoLectura) {
    for (const auto& [relacion, rango] :
         {std::pair{"prueba_cuerpo_json", "0-4/*"}, std::pair{"prueba_cuerpo_json_grande", "0-9999/*"}}) {
        // In the large view 2000 rows share each id and their order is not fixed, but the length
        // is the same in whatever order they come.
        const std::string ruta = std::string("/rest/v1/") + relacion + "?order=id";
        const auto lectura = pedir("GET " + ruta);
        const auto cabeza = pedir("HEAD " + ruta, {}, true);
        ASSERT_EQ(cabeza.result(), http::status::ok) << relacion;
        EXPECT_EQ(cabeza[http::field::content_range], rango) << relacion;
        // Compared with the bytes the GET delivered, not with a header of its own, so the check
        // holds however that body was framed.
        EXPECT_EQ(cabeza[http::field::content_length], std::to_string(lectura.body().size())) << relacion;
    }
}

// Text reaches the body byte for byte: UTF-8 unescaped, only what JSON requires escaped.
TEST_F(CuerpoJsonTest, TextoSinEscapesDeMas) {
    // mismoValor cannot see this difference, because an escaped and an unescaped character parse
    // to the same value; the raw body is compared instead.
    const auto r = pedir("GET /rest/v1/prueba_cuerpo_json?select=texto&id=in.(2,3)&order=id");
    ASSERT_EQ(r.result(), http::status::ok) << r.body();
    EXPECT_EQ(r.body(), "[{\"texto\":\"control \\u0001\\b\\t\\n\\f\\r\\u001f fin\"},"
                        "{\"texto\":\"ñandú, 中文, emoji 😀, separador \u2028 y \u2029\"}]");
}

} // namespace
