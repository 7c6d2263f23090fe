// The pure stages of /rest/v1: request → plan, plan → SQL, as tables of cases.
#include "rest/Analizador.h"
#include "rest/Constructor.h"
#include "rest/CuerpoJson.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>
#include <sstream>

using namespace gateway;
using namespace gateway::rest;

namespace {

// The plan's non-default fields in one line, so a case states what it expects at a glance.
class Descripcion {
public:
    // The parts come out in a fixed order, which the expected strings rely on: table, columns,
    // filters, orders, limit, offset, object, count.
    std::string operator()(const Lectura& p) {
        filas("leer", p.filas);
        for (const auto& o : p.orden) {
            s << " order " << o.columna << (o.descendente ? " desc" : " asc");
            // Left unset, the position of nulls prints nothing, so an explicit choice differs from
            // the default: orden.desc.nullslast gives "order orden desc nullslast".
            if (o.nulosPrimero) {
                s << (*o.nulosPrimero ? " nullsfirst" : " nullslast");
            }
        }
        if (p.limite) {
            s << " limit " << *p.limite;
        }
        desde(p.filas);
        if (p.contar) {
            s << " count";
        }
        return s.str();
    }

    // Prints the common part of a write first and then what only an insert has, as in "insertar t
    // representation merge on_conflict=a keys=a body" followed by the rows.
    std::string operator()(const Insercion& p) {
        escritura("insertar", p.filas, p.devolverFilas);
        if (p.resolucion != Resolucion::Ninguna) {
            s << (p.resolucion == Resolucion::Fusionar ? " merge" : " ignore");
        }
        // Does not depend on the resolution, so conflict columns would show even in a plan that
        // ignores them.
        lista("on_conflict", p.enConflicto);
        cuerpo(p.columnasCuerpo, p.cuerpo);
        return s.str();
    }

    std::string operator()(const Actualizacion& p) {
        escritura("actualizar", p.filas, p.devolverFilas);
        cuerpo(p.columnasCuerpo, p.cuerpo);
        return s.str();
    }

    std::string operator()(const Borrado& p) {
        escritura("borrar", p.filas, p.devolverFilas);
        return s.str();
    }

    // A call has no table or filters, so it bypasses filas and desde and prints its own object
    // flag; its keys are the argument names.
    std::string operator()(const Llamada& p) {
        s << "llamar " << p.funcion;
        if (p.unObjeto) {
            s << " object";
        }
        cuerpo(p.argumentos, p.cuerpo);
        return s.str();
    }

private:
    void lista(const char* nombre, const std::vector<std::string>& v) {
        // An empty list leaves no trace, which is why select=* and no select at all both read
        // "leer t".
        if (v.empty()) {
            return;
        }
        s << " " << nombre << "=";
        for (std::size_t i = 0; i < v.size(); ++i) {
            s << (i ? "|" : "") << v[i];
        }
    }

    // Common to reads and writes. Limit and offset are left out here because reads print their
    // orders in between.
    void filas(const char* operacion, const Filas& f) {
        s << operacion << " " << f.tabla;
        lista("select", f.columnas);
        for (const auto& filtro : f.filtros) {
            s << " " << (filtro.negado ? "not " : "") << filtro.columna << " " << filtro.operador;
            for (const auto& v : filtro.valores) {
                // The brackets mark where each value begins and ends: in.("a,b",c) gives <a,b>
                // <c>, which could not be told from three values without them.
                s << " <" << v << ">";
            }
        }
    }

    void desde(const Filas& f) {
        if (f.desplazamiento) {
            s << " offset " << *f.desplazamiento;
        }
        if (f.unObjeto) {
            s << " object";
        }
    }

    // Updates and deletes print their filters through here too, so a filter lost in analysis would
    // show in their line.
    void escritura(const char* operacion, const Filas& f, bool devolverFilas) {
        filas(operacion, f);
        desde(f);
        if (devolverFilas) {
            s << " representation";
        }
    }

    // The text is the body as the plan keeps it, so the expected strings also fix its JSON form:
    // an array of rows for an insert, one object for an update or a call.
    void cuerpo(const std::vector<std::string>& claves, const std::string& texto) {
        lista("keys", claves);
        if (!texto.empty()) {
            s << " body " << texto;
        }
    }

    // Collects the whole line and is never cleared, so one Descripcion can describe only one plan.
    std::ostringstream s;
};

std::string describir(const Plan& p) {
    // A new Descripcion for each call starts with an empty stream. std::visit needs an overload
    // for each kind of plan, so adding a kind without one stops the build.
    return std::visit(Descripcion{}, p);
}

// Filled by position. The two headers come last with defaults, so that cases which do not send
// them can leave them out.
struct CasoAnalisis {
    const char* nombre;
    http::verb metodo;
    const char* ruta;
    const char* consulta;
    const char* cuerpo;
    const char* esperado; // describir(plan), or "!" + the error code
    const char* accept = "";
    const char* prefer = "";
};

} // namespace

// Analysis runs without a catalogue, so a made-up table such as t is accepted here; whether names
// exist is for construir to decide.
TEST(Analizador, PeticionAPlan) {
    using enum http::verb;
    // Percent escapes are undone before quotes are read, so in.(%22a%5C%22b%22) becomes
    // in.("a\"b") and then the value a"b. An inserted object is wrapped into an array, and its
    // keys are the union over the rows unless columns names them: with columns a and c the body
    // keeps b but the plan does not use it. Arguments of a procedure called by GET stay text, so
    // a=1 arrives as "1". An update or delete needs a filter, and a limit does not count as one.
    const CasoAnalisis casos[] = {
        {"columns and eq", get, "/publicaciones", "select=id,titulo&id=eq.5", "",
         "leer publicaciones select=id|titulo id eq <5>"},
        {"star", get, "/t", "select=*", "", "leer t"},
        {"quoted and spaced columns", get, "/t", "select=%22id%22,%20titulo", "", "leer t select=id|titulo"},
        {"embedding refused", get, "/t", "select=*,perfiles(*)", "", "!PGRST100"},
        {"alias refused", get, "/t", "select=n:nombre", "", "!PGRST100"},
        {"value keeps its dots", get, "/t", "titulo=eq.a.b.c", "", "leer t titulo eq <a.b.c>"},
        {"plus is a space", get, "/t", "titulo=eq.a+b", "", "leer t titulo eq <a b>"},
        {"in with quoted commas", get, "/t", "id=in.(%22a,b%22,c)", "", "leer t id in <a,b> <c>"},
        {"in with an escaped quote", get, "/t", "id=in.(%22a%5C%22b%22)", "", "leer t id in <a\"b>"},
        {"in without parentheses", get, "/t", "id=in.a,b", "", "!PGRST100"},
        {"is null in capitals", get, "/t", "orden=is.NULL", "", "leer t orden is <null>"},
        {"is with a value", get, "/t", "orden=is.3", "", "!PGRST100"},
        {"not", get, "/t", "estado=not.eq.idea", "", "leer t not estado eq <idea>"},
        {"unknown operator", get, "/t", "estado=like.x", "", "!PGRST100"},
        {"filter without operator", get, "/t", "estado=idea", "", "!PGRST100"},
        {"orders", get, "/t", "order=orden.desc.nullslast,titulo", "",
         "leer t order orden desc nullslast order titulo asc"},
        {"bad order modifier", get, "/t", "order=orden.sideways", "", "!PGRST100"},
        {"limit and offset", get, "/t", "limit=10&offset=5", "", "leer t limit 10 offset 5"},
        {"negative limit", get, "/t", "limit=-1", "", "!PGRST100"},
        {"limit not a number", get, "/t", "limit=10x", "", "!PGRST100"},
        {"broken escape", get, "/t", "id=eq.%zz", "", "!PGRST100"},
        {"invalid UTF-8 value", get, "/t", "id=eq.%ff%fe", "", "!PGRST100"},
        {"overlong UTF-8", get, "/t", "id=eq.%c0%af", "", "!PGRST100"},
        {"apikey is not a filter", get, "/t", "apikey=k", "", "leer t"},
        {"single object", get, "/t", "", "", "leer t object", "application/vnd.pgrst.object+json"},
        {"head reads", head, "/t", "", "", "leer t count", "", "count=exact"},
        {"insert object", post, "/t", "", R"({"a":1,"b":null})",
         R"(insertar t keys=a|b body [{"a":1,"b":null}])"},
        {"insert array: union of keys", post, "/t", "", R"([{"a":1},{"b":2,"a":3}])",
         R"(insertar t keys=a|b body [{"a":1},{"b":2,"a":3}])"},
        {"insert with columns", post, "/t", "columns=%22a%22,%22c%22", R"([{"a":1,"b":2}])",
         R"(insertar t keys=a|c body [{"a":1,"b":2}])"},
        {"upsert asking for rows", post, "/t", "on_conflict=a", R"({"a":1})",
         R"(insertar t representation merge on_conflict=a keys=a body [{"a":1}])", "",
         "return=representation, resolution=merge-duplicates,count=exact"},
        {"ignore duplicates", post, "/t", "", R"({"a":1})", R"(insertar t ignore keys=a body [{"a":1}])", "",
         "resolution=ignore-duplicates,return=minimal"},
        {"malformed JSON", post, "/t", "", R"({"a":)", "!PGRST102"},
        {"empty insert body", post, "/t", "", "", "!PGRST102"},
        {"scalar body", post, "/t", "", "3", "!PGRST102"},
        {"array with a scalar", post, "/t", "", R"([{"a":1},2])", "!PGRST102"},
        {"invalid UTF-8 in JSON", post, "/t", "", "{\"a\":\"\xff\"}", "!PGRST102"},
        {"update", patch, "/t", "id=eq.1", R"({"a":2})", R"(actualizar t id eq <1> keys=a body {"a":2})"},
        {"update with an array", patch, "/t", "id=eq.1", R"([{"a":2}])", "!PGRST102"},
        {"update without filter", patch, "/t", "", R"({"a":2})", "!21000"},
        {"delete without filter", delete_, "/t", "", "", "!21000"},
        {"delete with limit only", delete_, "/t", "limit=1", "", "!21000"},
        {"delete", delete_, "/t", "id=in.(1,2)", "", "borrar t id in <1> <2>"},
        {"put", put, "/t", "", "{}", "!PGRST117"},
        {"procedure", post, "/rpc/estado_claude", "", R"({"p":"x"})",
         R"(llamar estado_claude keys=p body {"p":"x"})"},
        {"procedure without body", post, "/rpc/f", "", "", "llamar f body {}"},
        {"procedure by GET", get, "/rpc/f", "a=1&b=x", "", R"(llamar f keys=a|b body {"a":"1","b":"x"})"},
        {"procedure with an array body", post, "/rpc/f", "", "[1]", "!PGRST102"},
        {"procedure with an empty argument name", post, "/rpc/f", "", R"({"":"x"})", "!PGRST100"},
        {"procedure by GET with an empty argument name", get, "/rpc/f", "=x", "", "!PGRST100"},
        {"insert with an empty column name", post, "/t", "", R"({"":1})", "!PGRST100"},
        {"procedure by PATCH", patch, "/rpc/f", "", "{}", "!PGRST101"},
        {"no table", get, "/", "", "", "!PGRST125"},
        {"nested path", get, "/t/x", "", "", "!PGRST125"},
        {"encoded name", get, "/ta%62la", "", "", "leer tabla"},
    };
    for (const auto& c : casos) {
        // The order differs from the case's own: here the body comes after the two headers. The
        // fields are all text, so a swap would still compile.
        const EntradaRest e{c.metodo, c.ruta, c.consulta, c.accept, c.prefer, c.cuerpo};
        const auto r = analizar(e);
        std::string obtenido;
        if (const auto* err = std::get_if<ErrorRest>(&r)) {
            obtenido = "!" + err->codigo;
            // A refusal at this stage is about the request itself, so its status has to be in the
            // 4xx range.
            EXPECT_GE(static_cast<int>(err->estado), 400) << c.nombre;
            EXPECT_LT(static_cast<int>(err->estado), 500) << c.nombre;
        } else {
            obtenido = describir(std::get<Plan>(r));
        }
        // One comparison serves both outcomes, as an error reads "!" plus its code and no
        // description of a plan begins that way.
        EXPECT_EQ(obtenido, c.esperado) << c.nombre;
    }
}

namespace {

// A relation is its columns with their types, followed by its key columns. A function is its
// arguments, how many of them have defaults, and two flags, the last of which is set only for the
// function used as the void procedure.
Catalogo catalogoDePrueba() {
    Catalogo c;
    // The column with a quote in its name is there to check that construir doubles quotes in
    // identifiers.
    c.relaciones["publicaciones"] = Relacion{{{"id", "uuid"},
                                              {"titulo", "text"},
                                              {"orden", "double precision"},
                                              {"revision_claude", "jsonb"},
                                              {"raro\"nombre", "text"}},
                                             {"id"}};
    // Has no key columns, so a merge that names no conflict columns has nothing to fall back on.
    c.relaciones["sin_clave"] = Relacion{{{"a", "text"}}, {}};
    c.funciones.emplace("estado_claude", Funcion{{{"p", "uuid"}}, 0, true, false});
    // One argument has a default: b, the last, can be left out, while a must be sent.
    c.funciones.emplace("con_defecto", Funcion{{{"a", "integer"}, {"b", "text"}}, 1, false, false});
    c.funciones.emplace("nada", Funcion{{}, 0, false, true});
    return c;
}

// Builds plans by way of analizar, so the Constructor tests start from what a real request gives.
// If the request is refused, the EXPECT names it and std::get then throws, which ends the calling
// test.
Plan plan(http::verb metodo, const char* ruta, const char* consulta, const char* cuerpo = "",
          const char* prefer = "") {
    auto r = analizar(EntradaRest{metodo, ruta, consulta, "", prefer, cuerpo});
    EXPECT_TRUE(std::holds_alternative<Plan>(r)) << ruta << "?" << consulta;
    return std::get<Plan>(r);
}

} // namespace

// These plans are all well formed, so a refusal can only come from comparing their names with the
// catalogue. Names are checked wherever they appear: columns, filters, orders, body keys, conflict
// columns and arguments.
TEST(Constructor, NombresContraElCatalogo) {
    using enum http::verb;
    const auto cat = catalogoDePrueba();
    struct Caso {
        const char* nombre;
        Plan plan;
        const char* codigo; // "" when it builds
    } casos[] = {
        {"known names", plan(get, "/publicaciones", "select=id,titulo&orden=gt.1&order=orden"), ""},
        {"unknown table", plan(get, "/nada", ""), "42P01"},
        {"unknown select column", plan(get, "/publicaciones", "select=zz"), "42703"},
        {"unknown filter column", plan(get, "/publicaciones", "zz=eq.1"), "42703"},
        {"unknown order column", plan(get, "/publicaciones", "order=zz"), "42703"},
        {"unknown insert key", plan(post, "/publicaciones", "", R"({"zz":1})"), "42703"},
        {"unknown update key", plan(patch, "/publicaciones", "id=eq.1", R"({"zz":1})"), "42703"},
        {"unknown conflict column",
         plan(post, "/publicaciones", "on_conflict=zz", R"({"id":1})", "resolution=merge-duplicates"),
         "42703"},
        {"upsert without a key", plan(post, "/sin_clave", "", R"({"a":1})", "resolution=merge-duplicates"),
         "PGRST120"},
        {"procedure", plan(post, "/rpc/estado_claude", "", R"({"p":"x"})"), ""},
        {"unknown procedure", plan(post, "/rpc/otra", "", "{}"), "PGRST202"},
        {"unknown argument", plan(post, "/rpc/estado_claude", "", R"({"p":"x","q":1})"), "PGRST202"},
        {"missing argument", plan(post, "/rpc/estado_claude", "", "{}"), "PGRST202"},
        {"defaulted argument left out", plan(post, "/rpc/con_defecto", "", R"({"a":1})"), ""},
        {"void procedure", plan(post, "/rpc/nada", "", ""), ""},
    };
    for (const auto& c : casos) {
        const auto r = construir(c.plan, cat);
        if (const auto* err = std::get_if<ErrorRest>(&r)) {
            EXPECT_EQ(err->codigo, c.codigo) << c.nombre;
            // A missing table or procedure answers 404 and the other refusals 400. The expected
            // code is wrapped in std::string because comparing two char pointers would compare
            // addresses.
            EXPECT_EQ(err->estado, c.codigo == std::string("42P01") || c.codigo == std::string("PGRST202")
                                       ? http::status::not_found
                                       : http::status::bad_request)
                << c.nombre;
        } else {
            // A statement was built, so the case must not have expected a code; EXPECT_STREQ
            // compares the characters, not the pointers.
            EXPECT_STREQ("", c.codigo) << c.nombre;
        }
    }
}

TEST(Constructor, ValoresSoloComoParametros) {
    using enum http::verb;
    const auto cat = catalogoDePrueba();
    // The quote and parenthesis would close a literal and a list if this text were pasted into a
    // statement.
    const std::string malicioso = "x'); drop table t; --";
    // The same text percent-encoded for use in a query string, where %27 is the quote, %3B the
    // semicolon and %20 a space. analizar decodes it, so both forms reach the plan alike.
    const std::string enc = "x%27)%3B%20drop%20table%20t%3B%20--";
    // Covers a read with a single value and a list, an insert, an update with the text in its
    // filter, and a procedure argument, as each takes its values into the statement in its own
    // way.
    const Plan planes[] = {
        plan(get, "/publicaciones", ("titulo=eq." + enc + "&id=in.(%22" + enc + "%22,b)").c_str()),
        plan(post, "/publicaciones", "", (R"({"titulo":")" + malicioso + R"("})").c_str(),
             "resolution=merge-duplicates"),
        plan(patch, "/publicaciones", ("titulo=neq." + enc).c_str(), R"({"orden":1})"),
        plan(post, "/rpc/con_defecto", "", (R"({"a":1,"b":")" + malicioso + R"("})").c_str()),
    };
    for (const auto& p : planes) {
        const auto s = std::get<Sentencia>(construir(p, cat));
        EXPECT_EQ(s.sql.find("drop table"), std::string::npos) << s.sql;
        bool enParametros = false;
        for (const auto& v : s.parametros) {
            // A parameter may be empty, for NULL, so it is tested before its text is searched.
            enParametros = enParametros || (v && v->find("drop table") != std::string::npos);
        }
        // Needed besides the search in the SQL, which would also pass if the value had simply been
        // lost.
        EXPECT_TRUE(enParametros) << s.sql;
    }
    // A quote inside a catalogue name is doubled; list values are quoted inside the array literal.
    Plan conComillas = plan(get, "/publicaciones", "id=in.(%22a%5C%22b%22,c%5C)");
    // The name is put straight into the finished plan. The catalogue knows this column, so
    // construir accepts it and has to write its quote.
    std::get<Lectura>(conComillas).filas.filtros[0].columna = "raro\"nombre";
    const auto s = std::get<Sentencia>(construir(conComillas, cat));
    EXPECT_NE(s.sql.find(R"("raro""nombre")"), std::string::npos) << s.sql;
    // The whole list travels as one array parameter, so the statement does not grow with the
    // number of values.
    ASSERT_EQ(s.parametros.size(), 1u);
    EXPECT_EQ(s.parametros[0], R"({"a\"b","c\\"})");
}

// The request names no conflict columns, so the target is the table's key, id. Only columns
// present in the body are updated, which lets a merge leave the rest of an existing row as it was.
TEST(Constructor, FusionSoloConLasColumnasEnviadas) {
    const auto cat = catalogoDePrueba();
    const auto s =
        std::get<Sentencia>(construir(plan(http::verb::post, "/publicaciones", "",
                                           R"({"id":"1","titulo":"t"})", "resolution=merge-duplicates"),
                                      cat));
    EXPECT_NE(
        s.sql.find(R"(on conflict ("id") do update set "id" = excluded."id", "titulo" = excluded."titulo")"),
        std::string::npos)
        << s.sql;
    // revision_claude is in the catalogue but not in the body. Naming it in the update would
    // overwrite a stored value that the client never sent.
    EXPECT_EQ(s.sql.find("revision_claude"), std::string::npos) << s.sql;
    // Without return=representation the statement returns nothing, so write-only rows stay writable.
    EXPECT_EQ(s.sql.find("returning"), std::string::npos) << s.sql;
}

// Text is scanned a word at a time: every character that must be escaped, at every offset of a word and
// beside multi-byte UTF-8, comes back unchanged through a JSON parser.
TEST(CuerpoJson, EscapaEnCualquierPosicion) {
    // The zero byte is built with a length, since the literal "\0" would become an empty string.
    // The last two, 7f and the slash, need no escape in JSON but must still come back unchanged.
    const std::string especiales[] = {"\"",   "\\",   "\n",   "\r", "\t", "\b", "\f", std::string(1, '\0'),
                                      "\x01", "\x1f", "\x7f", "/"};
    // ASCII, and two-byte characters (split only between characters).
    const std::pair<std::string, std::size_t> rellenos[] = {
        {"abcdefghijklmnopqrst", 1},
        {"\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1", 2}};
    // Both fillers are longer than two words of eight bytes, so the special character falls at
    // every offset of a word for ASCII and at every even one for the two-byte text.
    for (const auto& [relleno, paso] : rellenos) {
        for (const auto& e : especiales) {
            // Runs up to and including the filler's size, where the special character follows all
            // of the filler and stands twice in a row at the end.
            for (std::size_t pos = 0; pos <= relleno.size(); pos += paso) {
                // The second copy at the end checks the last bytes too, which may not fill a whole
                // word.
                const std::string texto = relleno.substr(0, pos) + e + relleno.substr(pos) + e;
                std::string json;
                // The output includes the surrounding quotes, which is why it parses as a complete
                // JSON value below.
                escaparJson(json, texto);
                boost::json::value v;
                ASSERT_NO_THROW(v = boost::json::parse(json)) << json;
                ASSERT_TRUE(v.is_string()) << json;
                // Compared as std::string, whose length counts, so a zero byte in the middle does
                // not end the comparison early.
                EXPECT_EQ(std::string(v.as_string()), texto) << json;
                // Control characters may not stand raw in a JSON string, so the bytes 01, 1f and
                // the line feed must be gone from the output.
                EXPECT_EQ(json.find_first_of(std::string("\x01\x1f\n", 3)), std::string::npos) << json;
            }
        }
    }
}
