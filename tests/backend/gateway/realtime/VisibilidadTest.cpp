/*
 * Checks decidir, which settles what one channel gets from one change: whether it is shown, which
 * row goes with it, and whether the project is to be remembered or forgotten. Each case combines a
 * change with what the channel may read, what still exists in the database, the projects already
 * shown to the channel and the user's id. The inputs are fixed values built in the test, so the
 * cases do not depend on each other or on their order.
 */
#include "realtime/Visibilidad.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace json = boost::json;
using namespace gateway::realtime;

namespace {

// A card of project "p" (entry 0), its row carried by the record or not.
Cambio tarjeta(const char* tipo, bool conFila) {
    // The row starts out empty, as for a change too large to notify; the key and the project are
    // present either way.
    Cambio c{"public", "publicaciones", tipo, json::object{{"id", "t1"}}, {}, std::nullopt, "p", "x"};
    if (conFila) {
        c.fila = json::object{{"id", "t1"}, {"proyecto_id", "p"}};
    }
    return c;
}

// The key names both the project and the person, which is what lets decidir tell a user's own
// removal from somebody else's.
Cambio bajaDe(const char* perfil) {
    return Cambio{
        "public", "proyecto_miembros", "DELETE", json::object{{"proyecto_id", "p"}, {"perfil_id", perfil}},
        {},       std::nullopt,        "p",      "x"};
}

} // namespace

// One channel's share of one change, over what its check and the snapshot found.
TEST(Visibilidad, decisionPorCanal) {
    // The title is in no change built here, so finding it in the result proves that the row came
    // from the Vista.
    const json::object leida{{"id", "t1"}, {"titulo", "leída"}};
    const Vista conDerecho{false, {true}, {{0, leida}}, {"p"}};
    const Vista sinDerecho{false, {false}, {}, {}};
    // Equal to conDerecho except for the leading flag, so a different outcome can only come from
    // the failed check.
    const Vista fallida{true, {true}, {{0, leida}}, {"p"}};
    const Vista veSoloProyecto{false, {false}, {}, {"p"}};
    const Existencia filaViva{{true}, {"p"}};
    const Existencia filaIda{{false}, {"p"}};
    // Neither the row nor its project is left; filaIda differs in that the project still exists.
    const Existencia proyectoIdo{{false}, {}};
    const std::set<std::string> ninguno;
    const std::set<std::string> conocido{"p"};
    enum Fila { sin, leidaDeVuelta };
    struct Caso {
        const char* que;
        Cambio cambio;
        // These references point at the constants above, which outlive the table.
        const Vista& vista;
        const Existencia& existe;
        const std::set<std::string>& conocidos;
        const char* usuario;
        bool visible;
        Fila fila;
        bool recordar;
        bool olvidar;
    };
    const Caso casos[] = {
        {"a readable insert", tarjeta("INSERT", true), conDerecho, filaViva, ninguno, "u", true, sin, true,
         false},
        {"a readable insert too large to notify comes with the row read back", tarjeta("INSERT", false),
         conDerecho, filaViva, conocido, "u", true, leidaDeVuelta, false, false},
        {"no right to the row", tarjeta("UPDATE", true), sinDerecho, filaViva, ninguno, "u", false, sin,
         false, false},
        {"no right, though shown the project before", tarjeta("UPDATE", true), sinDerecho, filaViva, conocido,
         "u", false, sin, false, true},
        {"a failed check hides even what it could read", tarjeta("INSERT", true), fallida, filaViva, conocido,
         "u", false, sin, false, false},
        {"a failed check hides deletes", tarjeta("DELETE", false), fallida, filaViva, conocido, "u", false,
         sin, false, false},
        {"a delete goes to who sees the project now", tarjeta("DELETE", false), veSoloProyecto, filaIda,
         ninguno, "u", true, sin, false, false},
        {"a gone row goes to who sees the project now", tarjeta("INSERT", true), veSoloProyecto, filaIda,
         ninguno, "u", true, sin, true, false},
        {"a gone row too large to notify cannot be shown", tarjeta("INSERT", false), veSoloProyecto, filaIda,
         conocido, "u", false, sin, false, false},
        {"a removed member hears no delete", tarjeta("DELETE", false), sinDerecho, filaIda, conocido, "u",
         false, sin, false, true},
        {"a removed member hears no gone row", tarjeta("INSERT", true), sinDerecho, filaIda, conocido, "u",
         false, sin, false, true},
        {"a gone project's deletes go to those shown it", tarjeta("DELETE", false), sinDerecho, proyectoIdo,
         conocido, "u", true, sin, false, false},
        {"a gone project's deletes go to no one else", tarjeta("DELETE", false), sinDerecho, proyectoIdo,
         ninguno, "u", false, sin, false, false},
        {"one's own removal goes to oneself", bajaDe("u"), sinDerecho, filaIda, conocido, "u", true, sin,
         false, true},
        {"another's removal does not", bajaDe("v"), sinDerecho, filaIda, conocido, "u", false, sin, false,
         true},
        {"no person, no removal of one's own", bajaDe(""), sinDerecho, filaIda, ninguno, "", false, sin,
         false, false},
    };
    for (const auto& c : casos) {
        // The 0 is the change's entry, the same index under which the Vista holds the row read
        // back and the first of the flags.
        const auto v = decidir(c.cambio, 0, c.vista, c.existe, c.conocidos, c.usuario);
        EXPECT_EQ(v.visible, c.visible) << c.que;
        if (c.fila == leidaDeVuelta) {
            ASSERT_NE(v.fila, nullptr) << c.que;
            EXPECT_EQ(*v.fila, leida) << c.que;
        } else {
            // Null means there is no row read back to use, including for visible changes whose
            // record already carries its own.
            EXPECT_EQ(v.fila, nullptr) << c.que;
        }
        // A readable insert with its row is remembered when the project was not yet known; with it
        // already in conocidos there is nothing to add.
        EXPECT_EQ(v.recordar, c.recordar) << c.que;
        // Losing sight of a known project that still exists forgets it. A failed check does not,
        // as it proves nothing, and neither does a project that is gone, since further deletes
        // must still reach those who were shown it.
        EXPECT_EQ(v.olvidar, c.olvidar) << c.que;
    }
}
