#pragma once

#include "SocialCore/IdeaPropuesta.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One message of a project's ideas conversation.
struct MensajeIdea {
    QString id{};
    QString proyectoID{};
    // None marks a message of the model.
    std::optional<QString> autorID{};
    QString texto{};
    // The ideas the model proposes in this message; empty for a member's message.
    QList<IdeaPropuesta> ideas{};
    QDateTime creado{};

    bool operator==(const MensajeIdea&) const = default;
};

size_t qHash(const MensajeIdea& m, size_t semilla = 0) noexcept;
