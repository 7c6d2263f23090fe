#pragma once

#include <QString>

// A pending invitation of an e-mail address to a project.
struct Invitacion {
    QString id{};
    QString correo{};
    QString proyectoID{};
    // The invited person becomes an administrator of the project.
    bool esAdmin = false;

    bool operator==(const Invitacion&) const = default;
};

size_t qHash(const Invitacion& i, size_t semilla = 0) noexcept;
