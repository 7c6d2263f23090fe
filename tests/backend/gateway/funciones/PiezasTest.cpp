#include "funciones/Cifrado.h"
#include "funciones/ClienteModelo.h"
#include "funciones/Indicaciones.h"
#include "funciones/Respuestas.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace json = boost::json;
using namespace gateway::funciones;

namespace {

const char* const revisionBuena = R"({"veredicto":"lista","resumen":"r","aciertos":["a"],"ajustes":[],
    "propuesta":{"titulo":"t","formato":"reel","pilar":"p","pedido":"q","primeras_lineas":["x"],"laminas":[],"texto":"t"},
    "puntaje":9})";

} // namespace

TEST(Respuestas, revisionEstricta) {
    auto limpia = respuestas::leerRevision(json::parse(revisionBuena));
    ASSERT_TRUE(limpia);
    EXPECT_FALSE(limpia->contains("puntaje"));
    EXPECT_EQ(limpia->at("propuesta").at("formato"), "reel");

    // Each case breaks one thing of the good review.
    struct Caso {
        const char* que;
        const char* ruta;
        json::value valor;
    };
    const Caso casos[] = {
        {"verdict missing", "/veredicto", nullptr},
        {"verdict a number", "/veredicto", 3},
        {"list is a single string", "/aciertos", "uno"},
        {"list with a null", "/ajustes", json::array{"a", nullptr}},
        {"proposal missing", "/propuesta", nullptr},
        {"proposal without slides", "/propuesta/laminas", nullptr},
        {"opening lines a string", "/propuesta/primeras_lineas", "x"},
    };
    for (const auto& c : casos) {
        auto v = json::parse(revisionBuena);
        auto& destino = v.at_pointer(c.ruta);
        if (c.valor.is_null()) {
            std::string ruta = c.ruta;
            auto corte = ruta.rfind('/');
            v.at_pointer(ruta.substr(0, corte)).as_object().erase(ruta.substr(corte + 1));
        } else {
            destino = c.valor;
        }
        EXPECT_FALSE(respuestas::leerRevision(v)) << c.que;
    }
}

TEST(Respuestas, resultadoEIdeas) {
    auto resultado = respuestas::leerResultado(json::parse(R"({"resumen":"r","funciono":[],"no_funciono":[],
        "recomendaciones":["x"],"cambios_guia":[
          {"seccion_id":"s1","titulo":"t","contenido":"c","motivo":"m","aplicado":true},
          {"seccion_id":"otra","titulo":"t","contenido":"c","motivo":"m"},
          {"seccion_id":null,"titulo":"t","contenido":"c","motivo":"m"}]})"),
                                               {"s1"});
    ASSERT_TRUE(resultado);
    const auto& cambios = resultado->at("cambios_guia").as_array();
    EXPECT_EQ(cambios[0].at("seccion_id"), "s1");
    EXPECT_FALSE(cambios[0].as_object().contains("aplicado"));
    EXPECT_FALSE(cambios[1].as_object().contains("seccion_id")) << "an unknown section becomes a new one";
    EXPECT_FALSE(cambios[2].as_object().contains("seccion_id"));

    const char* malos[] = {
        R"({"resumen":"r","funciono":[],"no_funciono":[],"recomendaciones":[]})",
        R"({"resumen":"r","funciono":[],"no_funciono":[],"recomendaciones":[],"cambios_guia":[{"titulo":"t"}]})",
        R"({"resumen":"r","funciono":[],"no_funciono":[],"recomendaciones":[],"cambios_guia":[{"seccion_id":4,"titulo":"t","contenido":"c","motivo":"m"}]})",
    };
    for (const char* m : malos) {
        EXPECT_FALSE(respuestas::leerResultado(json::parse(m), {})) << m;
    }

    EXPECT_TRUE(respuestas::leerIdeas(json::parse(R"({"texto":"t","ideas":[]})")));
    EXPECT_FALSE(respuestas::leerIdeas(json::parse(R"({"texto":"t"})")));
    EXPECT_FALSE(respuestas::leerIdeas(json::parse(R"({"texto":"t","ideas":[{"titulo":"x"}]})")));
}

TEST(Respuestas, textoDelModelo) {
    EXPECT_EQ(
        respuestas::textoDelMensaje(
            R"({"content":[{"type":"text","text":"a"},{"type":"tool_use"},{"type":"text","text":"b"}]})"),
        "ab");
    EXPECT_FALSE(respuestas::textoDelMensaje(R"({"content":[]})"));
    EXPECT_FALSE(respuestas::textoDelMensaje("<html>"));
    EXPECT_EQ(respuestas::jsonDelTexto("```json\n{\"a\":1}\n```"), json::value(json::object{{"a", 1}}));
    EXPECT_EQ(respuestas::jsonDelTexto("  {\"a\":1}\n"), json::value(json::object{{"a", 1}}));
    EXPECT_FALSE(respuestas::jsonDelTexto("Aquí tienes: {\"a\":1}"));
    EXPECT_FALSE(respuestas::jsonDelTexto("```json\n{\"a\":1}"));
}

TEST(Cifrado, idaYVueltaSoloConElMismoProyectoYSecreto) {
    Cifrado c("un secreto de prueba bastante largo");
    auto s = c.cifrar("sk-ant-clave", "proyecto-1");
    EXPECT_EQ(s.nonce.size(), 12u);
    EXPECT_EQ(s.datos.find("sk-ant"), std::string::npos);
    EXPECT_EQ(c.descifrar(s.datos, s.nonce, "proyecto-1"), "sk-ant-clave");
    EXPECT_FALSE(c.descifrar(s.datos, s.nonce, "proyecto-2"));
    auto alterado = s.datos;
    alterado[0] ^= 1;
    EXPECT_FALSE(c.descifrar(alterado, s.nonce, "proyecto-1"));
    EXPECT_FALSE(Cifrado("otro secreto de prueba bastante largo").descifrar(s.datos, s.nonce, "proyecto-1"));
    EXPECT_NE(c.cifrar("sk-ant-clave", "proyecto-1").nonce, s.nonce);
    EXPECT_THROW(Cifrado("corto"), std::runtime_error);
}

TEST(ClienteModelo, httpSoloHaciaLoopback) {
    const std::pair<const char*, bool> casos[] = {
        {"https://api.anthropic.com", true},
        {"http://127.0.0.1:4000", true},
        {"http://localhost:1", true},
        {"http://[::1]:8080/", true},
        {"http://10.0.0.1", false},
        {"http://ejemplo.test", false},
        {"http://127.0.0.1@malo.test", false},
        {"ftp://127.0.0.1", false},
        {"https://", false},
    };
    for (const auto& [url, permitida] : casos) {
        EXPECT_EQ(ClienteModelo::urlPermitida(url), permitida) << url;
    }
}

TEST(Indicaciones, conversacionAlternadaYGuia) {
    json::array guia{json::object{{"id", "s1"}, {"titulo", "Tono"}, {"contenido", "De tú"}}};
    json::array historial{
        json::object{{"autor_id", nullptr}, {"texto", "hola, soy Claude"}}, // a model turn first is dropped
        json::object{{"autor_id", "a"}, {"texto", "uno"}},
        json::object{{"autor_id", "b"}, {"texto", "dos"}},
        json::object{{"autor_id", nullptr}, {"texto", "respuesta"}},
    };
    auto c = indicaciones::ideas("m", "Proyecto", guia, historial, "tres");
    const auto& mensajes = c.at("messages").as_array();
    ASSERT_EQ(mensajes.size(), 3u);
    EXPECT_EQ(mensajes[0].at("content"), "uno\n\ndos");
    EXPECT_EQ(mensajes[1].at("role"), "assistant");
    EXPECT_EQ(mensajes[2].at("content"), "tres");
    EXPECT_NE(c.at("system").as_string().find("De tú"), json::string::npos);

    auto a = indicaciones::auditoria("m", "P", guia, json::object{{"titulo", "Enero"}, {"datos", "10k"}});
    EXPECT_NE(a.at("system").as_string().find("(id: s1)"), json::string::npos);
}
