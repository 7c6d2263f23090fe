/*
 * Maps card states and project colours to the interface's palette through two overloads of
 * colorDe, chosen by the argument's type. Both are plain lookups with no state, and both fall back
 * to gray for a value that matches no case.
 */
#include "Colores.h"

Apariencia::Color colorDe(EstadoPub estado) {
    using C = Apariencia::Color;
    switch (estado) {
    case EstadoPub::idea:
        return C::gris;
    case EstadoPub::grabado:
        return C::naranja;
    case EstadoPub::editando:
        return C::morado;
    case EstadoPub::revision:
        return C::amarillo;
    case EstadoPub::aprobado:
        return C::verde;
    case EstadoPub::programado:
        return C::azul;
    case EstadoPub::publicado:
        return C::teal;
    }
    // Reached only by a value outside the listed cases. With no default label, compilers can warn
    // when a new state lacks a case here.
    return C::gris;
}

// Each project colour maps to the palette entry of the same name, so a new one needs a case here
// or it is painted gray.
Apariencia::Color colorDe(ColorProyecto color) {
    using C = Apariencia::Color;
    switch (color) {
    case ColorProyecto::rojo:
        return C::rojo;
    case ColorProyecto::naranja:
        return C::naranja;
    case ColorProyecto::amarillo:
        return C::amarillo;
    case ColorProyecto::verde:
        return C::verde;
    case ColorProyecto::menta:
        return C::menta;
    case ColorProyecto::cian:
        return C::cian;
    case ColorProyecto::azul:
        return C::azul;
    case ColorProyecto::indigo:
        return C::indigo;
    case ColorProyecto::morado:
        return C::morado;
    case ColorProyecto::rosa:
        return C::rosa;
    case ColorProyecto::marron:
        return C::marron;
    case ColorProyecto::gris:
        return C::gris;
    }
    return C::gris;
}
