#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// The model's review of a card, as the backend function answers it and as the card row keeps it.
// Every field is named as its JSON key. Decoding is strict.
struct RevisionClaude {
    // The proposed version of the card.
    struct Propuesta {
        QString titulo{};
        QString formato{}; // a format's raw text, not checked
        QString pilar{};
        QString pedido{};
        QStringList primeras_lineas{};
        QStringList laminas{};
        QString texto{};

        bool operator==(const Propuesta&) const = default;

        QJsonObject aJson() const;
        static Propuesta desdeJson(const QJsonValue& valor, const QString& ruta = {});
    };

    // "lista", "ajustar" or "replantear"; kept as it arrives.
    QString veredicto{};
    QString resumen{};
    QStringList aciertos{};
    QStringList ajustes{};
    Propuesta propuesta{};
    // The review's date as the backend writes it; never parsed.
    std::optional<QString> fecha{};

    bool operator==(const RevisionClaude&) const = default;

    // Every required key; `fecha` only when there is one.
    QJsonObject aJson() const;
    // Throws ErrorDecodificacion when a required key is missing, null or mistyped, or `fecha` is not a
    // string.
    static RevisionClaude desdeJson(const QJsonValue& valor, const QString& ruta = {});
};

size_t qHash(const RevisionClaude::Propuesta& p, size_t semilla = 0) noexcept;
size_t qHash(const RevisionClaude& r, size_t semilla = 0) noexcept;
