#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// One section of a project's content guide. Made from its first five fields; `actualizada` and `editadaPor`
// come only from the stored row, never from the application.
struct SeccionGuia {
    QString id{};
    QString proyectoID{};
    QString titulo{};
    QString contenido{}; // Markdown
    // Sections read in ascending order; the values need not be consecutive.
    double orden = 0;
    std::optional<QDateTime> actualizada{};
    std::optional<QString> editadaPor{};

    bool operator==(const SeccionGuia&) const = default;
};

size_t qHash(const SeccionGuia& s, size_t semilla = 0) noexcept;
