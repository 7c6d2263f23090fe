#include "auth/Limitador.h"

#include <gtest/gtest.h>

using gateway::auth::Limitador;
using namespace std::chrono_literals;

TEST(Limitador, TriesPerKeyInFixedWindows) {
    Limitador l(2, 60s);
    const auto t = Limitador::Reloj::time_point{} + 1h;
    EXPECT_TRUE(l.tomar("a", t));
    EXPECT_TRUE(l.tomar("a", t));
    EXPECT_FALSE(l.tomar("a", t + 59s)) << "spent within the window";
    EXPECT_TRUE(l.tomar("b", t)) << "another key has its own";
    l.devolver("a");
    EXPECT_TRUE(l.tomar("a", t + 1s)) << "a try given back can be taken again";
    EXPECT_FALSE(l.tomar("a", t + 1s));
    EXPECT_TRUE(l.tomar("a", t + 60s)) << "a new window";
    l.olvidar("a");
    EXPECT_TRUE(l.tomar("a", t + 61s));
    EXPECT_TRUE(l.tomar("a", t + 61s));
}

TEST(Limitador, MadeUpKeysAreDroppedOnceTheirWindowIsOver) {
    Limitador l(1, 60s);
    const auto t = Limitador::Reloj::time_point{} + 1h;
    for (int i = 0; i < 5000; ++i) {
        EXPECT_TRUE(l.tomar("k" + std::to_string(i), t));
    }
    // Still within the window: the pruning kept every key's count.
    EXPECT_FALSE(l.tomar("k0", t + 1s));
    for (int i = 0; i < 5000; ++i) {
        EXPECT_TRUE(l.tomar("n" + std::to_string(i), t + 2min));
    }
    EXPECT_TRUE(l.tomar("k0", t + 2min));
}
