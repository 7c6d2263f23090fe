// The pure stages of delivering a batch: the plan of checks, then each channel's frames, as tables of cases.
#include "realtime/Despacho.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <sstream>

namespace json = boost::json;
using namespace gateway;
using namespace gateway::realtime;

namespace {

Enlace enlace(std::int64_t id, std::string tabla, std::string evento = "*", std::string filtro = {}) {
    Enlace e{id, std::move(evento), "public", std::move(tabla), std::nullopt, {}, {}};
    if (!filtro.empty()) {
        const auto igual = filtro.find('=');
        e.filtroColumna = filtro.substr(0, igual);
        e.filtroValor = filtro.substr(igual + 4);
        e.filtro = std::move(filtro);
    }
    return e;
}

// A channel of the person `quien` (role authenticated) on topic realtime:<tema>.
Suscripcion canal(const std::string& quien, const std::string& tema, std::vector<Enlace> enlaces,
                  std::set<std::string> conocidos = {}) {
    Identidad id{"authenticated", R"({"sub":")" + quien + R"("})", quien, true};
    const std::string topic = "realtime:" + tema;
    return Suscripcion{nullptr,
                       topic,
                       std::make_shared<const std::vector<Enlace>>(std::move(enlaces)),
                       id,
                       std::move(conocidos),
                       moldeTrama(std::string("1"), topic, "postgres_changes", Version::v1),
                       {},
                       {},
                       {}};
}

// A change of a card of project "p"; `titulo` empty: the record could not carry the row.
Cambio tarjeta(const char* tipo, const char* id, const char* titulo = "") {
    Cambio c{"public", "publicaciones", tipo, json::object{{"id", id}},
             {},       std::nullopt,    "p",  "2026-01-01T00:00:00.000000Z"};
    if (std::string_view(tipo) == "UPDATE") {
        c.claveAnterior = c.clave;
    }
    if (*titulo && std::string_view(tipo) != "DELETE") {
        c.fila = json::object{{"id", id}, {"proyecto_id", "p"}, {"titulo", titulo}};
    }
    return c;
}

Cambio de(const char* tabla, const char* tipo, json::object clave, std::optional<std::string> proyecto) {
    return Cambio{"public", tabla, tipo, clave, {}, clave, std::move(proyecto), "x"};
}

// The plan in one line: per change, the channel>subject and binding ids it goes to and its entry; then the
// subjects (their person), the entries and the projects of deletes.
std::string describir(const std::vector<Cambio>& lote, const PlanDespacho& plan) {
    std::ostringstream s;
    for (std::size_t k = 0; k < plan.cambios.size(); ++k) {
        const auto& c = plan.cambios[k];
        s << "[";
        for (std::size_t d = 0; d < c.destinos.size(); ++d) {
            s << (d ? " " : "") << c.destinos[d].suscripcion << ">" << c.destinos[d].sujeto
              << c.destinos[d].ids;
        }
        s << "]";
        if (!c.destinos.empty() && lote[k].tipo != "DELETE") {
            s << "@" << c.entrada;
        }
        s << " ";
    }
    s << "sujetos=";
    for (std::size_t g = 0; g < plan.sujetos.size(); ++g) {
        s << (g ? "|" : "") << json::parse(plan.sujetos[g].claims).at("sub").as_string().c_str();
    }
    s << " entradas=" << json::serialize(plan.entradas) << " borrados=";
    for (const auto& p : plan.proyectosBorrados) {
        s << p << ";";
    }
    return s.str();
}

} // namespace

TEST(Despacho, planear) {
    // 0 and 1: two channels of Ana (one shares her check); 2: Beto, projects only; 3: Carla, one card.
    const std::vector<Suscripcion> subs{
        canal("ana", "social", {enlace(1, "publicaciones"), enlace(2, "publicacion_comentarios")}),
        canal("ana", "altas", {enlace(5, "publicaciones", "INSERT")}),
        canal("beto", "social", {enlace(7, "proyectos")}),
        canal("carla", "una", {enlace(3, "publicaciones", "*", "id=eq.t2"), enlace(4, "publicaciones")}),
    };
    const auto entrada = [](int i, const char* id, bool f = false) {
        json::object e{{"i", i}, {"s", "public"}, {"t", "publicaciones"}, {"k", {{"id", id}}}, {"p", "p"}};
        if (f) {
            e["f"] = true;
        }
        return json::serialize(e);
    };
    struct Caso {
        const char* que;
        std::vector<Cambio> lote;
        std::string plan;
    };
    const Caso casos[] = {
        {"an insert goes to every channel with a matching binding; one person is checked once",
         {tarjeta("INSERT", "t1", "A")},
         "[0>0[1] 1>0[5] 3>1[4]]@0 sujetos=ana|carla entradas=[" + entrada(0, "t1") + "] borrados="},
        {"a filter takes only its row, and a channel lists every binding that matches",
         {tarjeta("UPDATE", "t2", "B")},
         "[0>0[1] 3>1[3,4]]@0 sujetos=ana|carla entradas=[" + entrada(0, "t2") + "] borrados="},
        {"changes of one key share an entry, which asks for the row when a record lacks it",
         {tarjeta("UPDATE", "t1", "A"), tarjeta("UPDATE", "t3"), tarjeta("UPDATE", "t1")},
         "[0>0[1] 3>1[4]]@0 [0>0[1] 3>1[4]]@1 [0>0[1] 3>1[4]]@0 sujetos=ana|carla entradas=[" +
             entrada(0, "t1", true) + "," + entrada(1, "t3", true) + "] borrados="},
        {"a delete asks about its project, not its row; a filter on the key still applies",
         {de("publicacion_comentarios", "DELETE", {{"id", "c1"}}, "p"), tarjeta("DELETE", "t1")},
         "[0>0[2]] [0>0[1] 3>1[4]] sujetos=ana|carla entradas=[] borrados=p;"},
        {"subjects are numbered as changes first reach them",
         {de("proyectos", "UPDATE", {{"id", "p"}}, "p"), tarjeta("INSERT", "t2", "A")},
         R"([2>0[7]]@0 [0>1[1] 1>1[5] 3>2[3,4]]@1 sujetos=beto|ana|carla entradas=[{"i":0,"s":"public","t":"proyectos","k":{"id":"p"},"p":"p"},)" +
             entrada(1, "t2") + "] borrados="},
        {"a change nobody follows asks nothing",
         {de("ideas_mensajes", "INSERT", {{"id", "m1"}}, "p"), de("perfiles", "DELETE", {{"id", "u"}}, {})},
         "[] [] sujetos= entradas=[] borrados="},
    };
    for (const auto& c : casos) {
        const auto plan = planear(c.lote, subs);
        EXPECT_EQ(describir(c.lote, plan), c.plan) << c.que;
        EXPECT_EQ(plan.vacio(), plan.entradas.empty() && plan.proyectosBorrados.empty()) << c.que;
    }
    EXPECT_TRUE(planear({de("ideas_mensajes", "INSERT", {{"id", "m1"}}, "p")}, subs).vacio());
}

namespace {

// One channel's frames, each as "TYPE ids title" (the title of the record, or of the old key for a delete).
std::string tramas(const Suscripcion& sub) {
    std::string s;
    for (const auto& t : sub.tramas) {
        const auto trama = json::parse(t.antes + *t.cuerpo + t.despues).as_object();
        EXPECT_EQ(trama.at("topic").as_string(), sub.topic);
        EXPECT_EQ(trama.at("event").as_string(), "postgres_changes");
        const auto& carga = trama.at("payload").as_object();
        const auto& datos = carga.at("data").as_object();
        const auto* registro = datos.if_contains("record");
        s += (s.empty() ? "" : "; ") + std::string(datos.at("type").as_string()) + " " +
             json::serialize(carga.at("ids")) + " " +
             (registro ? std::string(registro->as_object().at("titulo").as_string())
                       : json::serialize(datos.at("old_record")));
    }
    return s;
}

std::string lista(const std::set<std::string>& s) {
    std::string r;
    for (const auto& x : s) {
        r += x + ";";
    }
    return r;
}

} // namespace

TEST(Despacho, componerTramas) {
    const json::object leida{{"id", "t1"}, {"titulo", "leída"}};
    const Vista todo{false, {true, true}, {{0, leida}}, {"p"}};
    const Vista nada{false, {false, false}, {}, {}};
    const Vista fallida{true, {true, true}, {{0, leida}}, {"p"}};
    const Existencia vivas{{true, true}, {"p"}};
    struct Caso {
        const char* que;
        std::vector<Cambio> lote;
        Vista ana;  // Ana's check (channels 0 and 1)
        Vista beto; // Beto's (channel 2)
        std::set<std::string> conocidosBeto;
        std::string deAna, deBeto;
        std::string vistosAna, olvidadosBeto;
    };
    const Caso casos[] = {
        {"each channel gets, in commit order and with its binding ids, what its check can read",
         {tarjeta("INSERT", "t1", "A"), tarjeta("UPDATE", "t1", "B")},
         todo,
         nada,
         {},
         "INSERT [1] A; UPDATE [1] B",
         "",
         "p;",
         ""},
        {"a row the record could not carry comes from the check",
         {tarjeta("UPDATE", "t1")},
         todo,
         todo,
         {},
         "UPDATE [1] leída",
         "UPDATE [9] leída",
         "p;",
         ""},
        {"a failed check sends nothing, and the others still get theirs",
         {tarjeta("INSERT", "t1", "A")},
         fallida,
         todo,
         {},
         "",
         "INSERT [9] A",
         "",
         ""},
        {"a delete goes to who sees the project; a channel that no longer can forgets it",
         {tarjeta("DELETE", "t1")},
         todo,
         nada,
         {"p"},
         R"(DELETE [1] {"id":"t1"})",
         "",
         "",
         "p;"},
    };
    for (const auto& c : casos) {
        std::vector<Suscripcion> subs{canal("ana", "social", {enlace(1, "publicaciones")}),
                                      canal("ana", "otro", {enlace(2, "publicacion_comentarios")}),
                                      canal("beto", "social", {enlace(9, "publicaciones")}, c.conocidosBeto)};
        const auto plan = planear(c.lote, subs);
        ASSERT_EQ(plan.sujetos.size(), 2u) << c.que;
        Comprobacion comprobacion{
            {VistaSujeto{c.ana, 0}, VistaSujeto{c.beto, 0}},
            {vivas},
            {{"\"public\".\"publicaciones\"", json::array{{{"name", "id"}, {"type", "uuid"}}}}}};
        componerTramas(c.lote, plan, comprobacion, subs);
        EXPECT_EQ(tramas(subs[0]), c.deAna) << c.que;
        EXPECT_EQ(tramas(subs[1]), "") << c.que;
        EXPECT_EQ(tramas(subs[2]), c.deBeto) << c.que;
        EXPECT_EQ(lista(subs[0].vistos), c.vistosAna) << c.que;
        EXPECT_EQ(lista(subs[2].olvidados), c.olvidadosBeto) << c.que;
        for (const auto& sub : subs) {
            for (const auto& t : sub.tramas) {
                const auto datos = json::parse(*t.cuerpo).as_object();
                EXPECT_EQ(datos.at("columns"), comprobacion.columnas.begin()->second) << c.que;
            }
        }
    }
}

// A change the record carries whole is serialised once, whoever gets it.
TEST(Despacho, unCuerpoPorCambio) {
    std::vector<Suscripcion> subs{canal("ana", "social", {enlace(1, "publicaciones")}),
                                  canal("beto", "social", {enlace(2, "publicaciones")})};
    const std::vector<Cambio> lote{tarjeta("INSERT", "t1", "A")};
    const auto plan = planear(lote, subs);
    const Vista todo{false, {true}, {}, {"p"}};
    Comprobacion comprobacion{{VistaSujeto{todo, 0}, VistaSujeto{todo, 0}}, {Existencia{{true}, {"p"}}}, {}};
    componerTramas(lote, plan, comprobacion, subs);
    ASSERT_EQ(subs[0].tramas.size(), 1u);
    ASSERT_EQ(subs[1].tramas.size(), 1u);
    EXPECT_EQ(subs[0].tramas[0].cuerpo, subs[1].tramas[0].cuerpo);
    EXPECT_NE(subs[0].tramas[0].antes, subs[1].tramas[0].antes);
}
