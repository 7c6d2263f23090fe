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

TEST(Limitador, ARefusalSaysHowLongTheWindowStillRuns) {
    Limitador l(1, 60s);
    const auto t = Limitador::Reloj::time_point{} + 1h;
    EXPECT_TRUE(l.tomar("a", t));
    const auto turno = l.tomar("a", t + 20s + 1ms);
    EXPECT_FALSE(turno);
    EXPECT_EQ(turno.espera, 40s) << "rounded up, so that the client finds the key open";
}

// The lock of a key whose tries are spent: a minute first, then twice as long for each try spent after
// a lock, up to the cap; a key left alone for a window starts afresh.
TEST(Limitador, TheLockGrowsWhileTriesGoOn) {
    Limitador l(3, 15min, Limitador::Bloqueo{60s, 15min});
    auto t = Limitador::Reloj::time_point{} + 1h;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(l.tomar("a", t + 1s * i));
    t += 10s;
    struct Paso {
        std::chrono::seconds bloqueo;
    };
    // Each lock, then one try once it ends; the try is spent (a wrong password) and the next one locks.
    const std::vector<Paso> pasos{{60s}, {120s}, {240s}, {480s}, {900s}, {900s}};
    for (const auto& paso : pasos) {
        const auto cierre = l.tomar("a", t);
        ASSERT_FALSE(cierre);
        EXPECT_EQ(cierre.espera, paso.bloqueo);
        const auto mitad = l.tomar("a", t + paso.bloqueo / 2);
        EXPECT_FALSE(mitad) << "still shut half-way";
        EXPECT_EQ(mitad.espera, paso.bloqueo - paso.bloqueo / 2);
        EXPECT_FALSE(l.tomar("a", t + paso.bloqueo - 1s));
        t += paso.bloqueo;
        EXPECT_TRUE(l.tomar("a", t)) << "open again once the lock is over: one try";
        t += 5s;
    }
    EXPECT_TRUE(l.tomar("b", t)) << "another key is not shut";

    // A try given back (the right password) does not count: the next one is still free.
    l.devolver("a");
    EXPECT_TRUE(l.tomar("a", t));
    EXPECT_EQ(l.tomar("a", t).espera, 900s);

    // Left alone for a window after the lock: three tries again, then a one-minute lock.
    t += 900s + 15min;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(l.tomar("a", t));
    EXPECT_EQ(l.tomar("a", t).espera, 60s);

    // Forgetting (a sign-in that worked) ends the lock at once.
    l.olvidar("a");
    EXPECT_TRUE(l.tomar("a", t + 1s));
}

TEST(Limitador, LockedKeysSurviveThePruningUntilLeftAlone) {
    Limitador l(1, 60s, Limitador::Bloqueo{60s, 600s});
    const auto t = Limitador::Reloj::time_point{} + 1h;
    EXPECT_TRUE(l.tomar("a", t));
    EXPECT_EQ(l.tomar("a", t).espera, 60s);
    for (int i = 0; i < 3000; ++i)
        EXPECT_TRUE(l.tomar("k" + std::to_string(i), t + 30s));
    EXPECT_EQ(l.tomar("a", t + 30s).espera, 30s) << "the lock outlived the pruning";
    EXPECT_TRUE(l.tomar("a", t + 60s));
    EXPECT_EQ(l.tomar("a", t + 61s).espera, 120s);
}
