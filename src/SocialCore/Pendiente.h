#pragma once

#include "SocialCore/Identificador.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace JsonCrudo {
struct Valor;
}

// A to-do of a card with its done flag, with an in-memory id like `Lamina`'s.
struct Pendiente {
    Pendiente() : Pendiente(QString(), false) {}
    Pendiente(QString texto, bool hecho)
        : id(Identificador::nuevoSubelemento()), texto(std::move(texto)), hecho(hecho) {}

    QString id;
    QString texto;
    bool hecho;

    bool operator==(const Pendiente&) const = default;

    // {"texto": …, "hecho": …}
    QJsonObject aJson() const;
    // The value must be an object (else ErrorDecodificacion at `ruta`); a missing or mistyped "texto" reads
    // as
    // "", "hecho" as false.
    static Pendiente desdeJson(const QJsonValue& valor, const QString& ruta = {});
    // The same from the bytes of an object checked by the scan of its row.
    static Pendiente desde(const JsonCrudo::Valor& objeto);
};

size_t qHash(const Pendiente& p, size_t semilla = 0) noexcept;
