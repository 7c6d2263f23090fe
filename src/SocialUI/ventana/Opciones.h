#pragma once

#include "SocialUI/store/Pantalla.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the command line asks of the store at start. Unknown arguments are ignored without a message.
struct Opciones {
    bool demo = false;
    bool tablero = false;
    std::optional<Pantalla> pantalla{}; // "--pantalla=…": an unknown or empty name gives the posts screen
    std::optional<QString> seleccion{}; // "--sel=…": the rest as given, possibly empty
    bool equipo = false;
    bool perfil = false;

    // `argumentos` starts with the program's own path, as QCoreApplication::arguments() gives it.
    static Opciones leer(const QStringList& argumentos);
    // Whole-argument match, for the options read by the sheets ("--avisos", "--defaults", "--aspecto").
    static bool presente(const QStringList& argumentos, const QString& opcion);

    bool operator==(const Opciones&) const = default;
};
