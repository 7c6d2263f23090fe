#pragma once

#include "SocialCore/Enumeracion.h"
#include "SocialCore/ResultadoAuditoria.h"

#include <QDateTime>
#include <QString>
#include <optional>

// An audit of a past period: the metrics the members pasted and, once analysed, the model's result.
struct Auditoria {
    enum class Estado {
        borrador,   // written, not analysed
        analizando, // an analysis was requested and has not ended
        lista,      // analysed; `resultado` holds it
        error       // the last analysis failed; `error` says why
    };

    QString id{};
    QString proyectoID{};
    QString titulo{};
    std::optional<QDateTime> desde{};
    std::optional<QDateTime> hasta{};
    QString datos{};
    std::optional<ResultadoAuditoria> resultado{};
    Estado estado = Estado::borrador;
    std::optional<QString> error{};
    std::optional<QString> autorID{};
    QDateTime creada{};

    bool operator==(const Auditoria&) const = default;
};

template <> struct Enumeracion<Auditoria::Estado> {
    struct Caso {
        Auditoria::Estado caso;
        const char16_t* valor;
    };
    static constexpr std::array<Caso, 4> casos{{
        {Auditoria::Estado::borrador, u"borrador"},
        {Auditoria::Estado::analizando, u"analizando"},
        {Auditoria::Estado::lista, u"lista"},
        {Auditoria::Estado::error, u"error"},
    }};
};

size_t qHash(const Auditoria& a, size_t semilla = 0) noexcept;
