#pragma once

#include "SocialUI/store/Pantalla.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// What the command line asks of the store at start. Unknown arguments are ignored without a message.
struct Opciones {
    bool demo = false;
    bool tablero = false;
    std::optional<Pantalla> pantalla{}; // "--pantalla=…": an unknown or empty name gives the posts screen
    std::optional<QString> seleccion{}; // "--sel=…": the rest as given, possibly empty
    bool equipo = false;
    bool perfil = false;
    // "--notificacion=…": the payload of the notification that opened the application, a JSON object;
    // anything else is ignored.
    std::optional<QVariantMap> notificacion{};

    // `argumentos` starts with the program's own path, as QCoreApplication::arguments() gives it.
    static Opciones leer(const QStringList& argumentos);
    // Whole-argument match, for the options read by the sheets ("--avisos", "--defaults", "--aspecto").
    static bool presente(const QStringList& argumentos, const QString& opcion);

    // Whether `--help` or `-h` was given, and the text it prints: every option and setting this program
    // reads.
    static bool pideAyuda(const QStringList& argumentos);
    static QString ayuda();

    bool operator==(const Opciones&) const = default;
};
