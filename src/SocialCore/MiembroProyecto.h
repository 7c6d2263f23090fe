#pragma once

#include <QString>

// A person's membership in a project.
struct MiembroProyecto {
    QString proyectoID{};
    QString perfilID{};
    // Administers this project.
    bool esAdmin = false;

    bool operator==(const MiembroProyecto&) const = default;
};

size_t qHash(const MiembroProyecto& m, size_t semilla = 0) noexcept;
