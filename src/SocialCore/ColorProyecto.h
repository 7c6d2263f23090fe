#pragma once

#include "SocialCore/Enumeracion.h"

// The twelve project colours. From JSON, a string that names no colour reads as `naranja`; a value that is no
// string fails.
enum class ColorProyecto {
    rojo,
    naranja,
    amarillo,
    verde,
    menta,
    cian,
    azul,
    indigo,
    morado,
    rosa,
    marron,
    gris
};

template <> struct Enumeracion<ColorProyecto> {
    struct Caso {
        ColorProyecto caso;
        const char16_t* valor;
    };
    static constexpr std::array<Caso, 12> casos{{
        {ColorProyecto::rojo, u"rojo"},
        {ColorProyecto::naranja, u"naranja"},
        {ColorProyecto::amarillo, u"amarillo"},
        {ColorProyecto::verde, u"verde"},
        {ColorProyecto::menta, u"menta"},
        {ColorProyecto::cian, u"cian"},
        {ColorProyecto::azul, u"azul"},
        {ColorProyecto::indigo, u"indigo"},
        {ColorProyecto::morado, u"morado"},
        {ColorProyecto::rosa, u"rosa"},
        {ColorProyecto::marron, u"marron"},
        {ColorProyecto::gris, u"gris"},
    }};
    static constexpr ColorProyecto porDefecto = ColorProyecto::naranja;
};
