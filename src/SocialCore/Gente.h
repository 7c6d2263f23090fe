#pragma once

#include <QString>
#include <optional>

// A person's profile; `id` is the id of the person's sign-in account.
struct Gente {
    QString id{};
    QString nombre{};
    // URL of the profile photo.
    std::optional<QString> foto{};
    QString correo{};
    // Administers the whole system, not only single projects.
    bool esAdmin = false;

    bool operator==(const Gente&) const = default;

    // Up to two initials of the name's first words (split at spaces only), upper-cased.
    QString iniciales() const;
};

size_t qHash(const Gente& g, size_t semilla = 0) noexcept;
