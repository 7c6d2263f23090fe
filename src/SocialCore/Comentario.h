#pragma once

#include "SocialCore/Enumeracion.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One entry of a card's thread: a comment, a change request or an approval. All seven fields are given.
struct Comentario {
    enum class Tipo { comentario, cambio, aprobado };

    QString id{};
    QString publicacionID{};
    // None when no person wrote it (the thread shows it as the model's).
    std::optional<QString> autorID{};
    QString texto{};
    Tipo tipo = Tipo::comentario;
    // Whether a change request has been dealt with.
    bool resuelto = false;
    QDateTime creado{};

    bool operator==(const Comentario&) const = default;
};

template <> struct Enumeracion<Comentario::Tipo> {
    struct Caso {
        Comentario::Tipo caso;
        const char16_t* valor;
    };
    static constexpr std::array<Caso, 3> casos{{
        {Comentario::Tipo::comentario, u"comentario"},
        {Comentario::Tipo::cambio, u"cambio"},
        {Comentario::Tipo::aprobado, u"aprobado"},
    }};
};

size_t qHash(const Comentario& c, size_t semilla = 0) noexcept;
