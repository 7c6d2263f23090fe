/*
 * Exercises the realtime protocol's functions by feeding them literal text or parsed JSON and
 * comparing what comes back. Frames pass through leerTrama and escribirTrama in both socket
 * versions. Join payloads become Enlace values through leerEnlaces, which respuestaEnlaces then
 * echoes and coincide matches against changed rows, while leerCambio turns a trigger's notice into
 * a Cambio. The tests share no state and open no socket or database, so they can run in any order.
 */
#include "realtime/Cambio.h"
#include "realtime/Enlace.h"
#include "realtime/Trama.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace json = boost::json;
using namespace gateway::realtime;

// Compares the frame read from the text with the frame read back after writing, not the two texts,
// so the writer stays free in its spacing and key order.
TEST(Trama, ambasVersionesIdaYVuelta) {
    struct Caso {
        const char* que;
        Version version;
        const char* texto;
    };
    const Caso casos[] = {
        {"objects", Version::v1,
         R"({"topic":"realtime:social","event":"phx_join","payload":{"a":1},"ref":"3","join_ref":"3"})"},
        {"arrays", Version::v2, R"(["3","4","realtime:social","access_token",{"access_token":"x"}])"},
        {"null join_ref", Version::v2, R"([null,"7","phoenix","heartbeat",{}])"},
    };
    for (const auto& c : casos) {
        auto t = leerTrama(c.texto, c.version);
        // An ASSERT, because t is dereferenced on the next line; going on with an empty result
        // would be undefined behaviour.
        ASSERT_TRUE(t) << c.que;
        auto otra = leerTrama(escribirTrama(*t, c.version), c.version);
        ASSERT_TRUE(otra) << c.que;
        EXPECT_EQ(otra->topic, t->topic) << c.que;
        EXPECT_EQ(otra->event, t->event) << c.que;
        EXPECT_EQ(otra->ref, t->ref) << c.que;
        // In the null join_ref case both sides must agree that there is none; writing it back as
        // some text would fail here.
        EXPECT_EQ(otra->joinRef, t->joinRef) << c.que;
        EXPECT_EQ(otra->payload, t->payload) << c.que;
    }
    // A numeric ref is echoed as text.
    EXPECT_EQ(leerTrama(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":12})", Version::v1)->ref,
              "12");
}

TEST(Trama, cargaYaSerializadaIgualQueEntera) {
    const json::object carga{{"ids", json::array{1, 2}}, {"data", json::object{{"type", "INSERT"}}}};
    for (auto version : {Version::v1, Version::v2}) {
        auto entera =
            escribirTrama(Trama{"5", std::nullopt, "realtime:social", "postgres_changes", carga}, version);
        // This overload takes a payload that is already JSON text and builds the frame around it,
        // so a payload can be serialized apart from its frame.
        auto cruda = escribirTrama(std::optional<std::string>("5"), "realtime:social", "postgres_changes",
                                   json::serialize(carga), version);
        // Both texts are parsed first, since equal frames may differ in spacing or key order as
        // text.
        EXPECT_EQ(json::parse(cruda), json::parse(entera));
    }
}

TEST(Trama, rechazaLoMalformado) {
    const std::pair<Version, std::string> casos[] = {
        {Version::v1, "no es json"},
        {Version::v1, R"(["1","1","t","e",{}])"},                   // an array on a 1.0.0 socket
        {Version::v2, R"({"topic":"t","event":"e","payload":{}})"}, // an object on a 2.0.0 socket
        {Version::v2, R"(["1","1","t","e"])"},                      // four elements
        {Version::v2, R"(["1","1",3,"e",{}])"},                     // topic not a string
        {Version::v2, R"(["1","1","t","e","payload"])"},            // payload not an object
        {Version::v2, R"([{},"1","t","e",{}])"},                    // ref not text
        {Version::v1, std::string(tramaMaxima + 1, ' ')},
    };
    // Malformed input must come back as an empty result, not as an exception. The message is cut
    // to 60 characters so that the oversized case does not print its whole text.
    for (const auto& [version, texto] : casos) {
        EXPECT_FALSE(leerTrama(texto, version)) << texto.substr(0, 60);
    }
    EXPECT_EQ(versionDe("2.0.0"), Version::v2);
    EXPECT_EQ(versionDe(""), Version::v1);
    // An unknown version gives an empty optional rather than falling back to one of the two
    // protocols.
    EXPECT_FALSE(versionDe("3.0.0"));
}

TEST(Enlace, ecoEnOrdenConIdsDistintos) {
    auto payload = json::parse(R"({"config":{"postgres_changes":[
        {"event":"*","schema":"public","table":"publicaciones"},
        {"event":"DELETE","schema":"public","table":"publicacion_comentarios","filter":"publicacion_id=eq.abc"}]}})");
    auto r = leerEnlaces(payload);
    // std::get throws if leerEnlaces answered with its error text, so a refused payload also fails
    // the test here.
    auto& enlaces = std::get<std::vector<Enlace>>(r);
    ASSERT_EQ(enlaces.size(), 2u);
    EXPECT_NE(enlaces[0].id, enlaces[1].id);
    auto eco = respuestaEnlaces(enlaces);
    EXPECT_EQ(eco[0].at("table"), "publicaciones");
    // A binding sent without a filter is echoed without the key, not with a null or empty one.
    EXPECT_FALSE(eco[0].as_object().contains("filter"));
    EXPECT_EQ(eco[1].at("filter"), "publicacion_id=eq.abc");
    // The echoed id must be the one kept in the Enlace at the same position, because the reply is
    // the only place here where a client could learn it.
    EXPECT_EQ(eco[1].at("id").as_int64(), enlaces[1].id);
}

// Each payload breaks one rule: the bindings must be an array, the event a known one, the schema
// present, the table a string, and the filter a named column with an accepted operator. The
// refusal arrives as the string alternative of the result.
TEST(Enlace, rechazaEnlacesInvalidos) {
    const char* casos[] = {
        R"({"config":{"postgres_changes":{}}})",
        R"({"config":{"postgres_changes":[{"event":"TRUNCATE","schema":"public"}]}})",
        R"({"config":{"postgres_changes":[{"event":"*"}]}})",
        R"({"config":{"postgres_changes":[{"event":"*","schema":"public","table":5}]}})",
        R"({"config":{"postgres_changes":[{"event":"*","schema":"public","filter":"id=gt.3"}]}})",
        R"({"config":{"postgres_changes":[{"event":"*","schema":"public","filter":"=eq.3"}]}})",
    };
    for (const char* c : casos) {
        EXPECT_TRUE(std::holds_alternative<std::string>(leerEnlaces(json::parse(c)))) << c;
    }
    // A config that asks for no changes is valid and gives an empty list, not an error.
    EXPECT_TRUE(std::get<std::vector<Enlace>>(leerEnlaces(json::parse(R"({"config":{}})"))).empty());
}

TEST(Enlace, coincidencia) {
    auto enlaces = std::get<std::vector<Enlace>>(leerEnlaces(json::parse(R"({"config":{"postgres_changes":[
        {"event":"*","schema":"public","table":"publicaciones"},
        {"event":"UPDATE","schema":"*"},
        {"event":"*","schema":"public","table":"publicaciones","filter":"proyecto_id=eq.p1"}]}})")));
    const json::object fila{{"id", "x"}, {"proyecto_id", "p1"}};
    const json::object otra{{"id", "x"}, {"proyecto_id", "p2"}};
    // Only the primary key, as a delete carries it, so proyecto_id is missing for the filter of
    // binding 2.
    const json::object clave{{"id", "x"}};
    struct Caso {
        const char* que;
        std::size_t enlace;
        const char* tabla;
        const char* tipo;
        const json::object& fila;
        bool esperado;
    };
    const Caso casos[] = {
        {"all events of the table", 0, "publicaciones", "DELETE", clave, true},
        {"another table", 0, "auditorias", "INSERT", fila, false},
        {"updates of every table", 1, "auditorias", "UPDATE", fila, true},
        {"not an insert", 1, "auditorias", "INSERT", fila, false},
        {"filter holds", 2, "publicaciones", "INSERT", fila, true},
        {"filter fails", 2, "publicaciones", "UPDATE", otra, false},
        {"a delete's key cannot be filtered", 2, "publicaciones", "DELETE", clave, true},
    };
    for (const auto& c : casos) {
        // With the filter proyecto_id=eq.p1, a row holding p2 does not match. A delete whose key
        // lacks proyecto_id does match, since the filter cannot be judged and the change is let
        // through.
        EXPECT_EQ(coincide(enlaces[c.enlace], "public", c.tabla, c.tipo, c.fila), c.esperado) << c.que;
    }
}

TEST(Cambio, leeElAvisoDelDisparador) {
    auto c = leerCambio(R"({"s":"public","t":"publicaciones","o":"UPDATE","k":{"id":"a"},"a":{"id":"b"},
                            "c":"2026-01-01T00:00:00.000000Z","p":"p1","r":{"id":"a","titulo":"x"}})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tipo, "UPDATE");
    // The row's key changed from "b" to "a" in this update, so the old key has to be kept apart
    // from the new one.
    EXPECT_EQ(c->claveAnterior.at("id"), "b");
    EXPECT_EQ(c->fila->at("titulo"), "x");
    EXPECT_EQ(c->proyecto, "p1");
    // Schema and table are quoted separately, so the dot between them stays a separator.
    EXPECT_EQ(c->relacion(), R"("public"."publicaciones")");
    // Without the row (too large to notify) and without a project.
    auto sinFila =
        leerCambio(R"({"s":"public","t":"perfiles","o":"INSERT","k":{"id":"a"},"c":"x","p":null})");
    ASSERT_TRUE(sinFila);
    // A missing "r" and a null "p" are both read as empty optionals, and neither makes the notice
    // invalid.
    EXPECT_FALSE(sinFila->fila);
    EXPECT_FALSE(sinFila->proyecto);
    EXPECT_FALSE(leerCambio(R"({"s":"public","t":"x","o":"TRUNCATE","k":{},"c":"x"})"));
    EXPECT_FALSE(leerCambio("{}"));
}
