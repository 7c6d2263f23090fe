#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// One change to the content guide proposed by an audit's analysis; addressed by its place in the result.
struct CambioGuia {
    // The section it rewrites; none proposes a new section.
    std::optional<QString> seccion_id{};
    QString titulo{};
    QString contenido{}; // the section's whole new Markdown
    QString motivo{};
    // None and false both mean not applied.
    std::optional<bool> aplicado{};

    bool operator==(const CambioGuia&) const = default;

    bool estaAplicado() const noexcept { return aplicado.value_or(false); }

    // The required keys, and `seccion_id` and `aplicado` only when they hold a value.
    QJsonObject aJson() const;
    static CambioGuia desdeJson(const QJsonValue& valor, const QString& ruta = {});
};

size_t qHash(const CambioGuia& c, size_t semilla = 0) noexcept;
