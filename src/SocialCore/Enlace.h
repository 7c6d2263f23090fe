#pragma once

#include "SocialCore/Identificador.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace JsonCrudo {
struct Valor;
}

// A titled link of a card (its links and its files), with an in-memory id like `Lamina`'s.
struct Enlace {
    Enlace() : Enlace(QString(), QString()) {}
    Enlace(QString titulo, QString url)
        : id(Identificador::nuevoSubelemento()), titulo(std::move(titulo)), url(std::move(url)) {}

    QString id;
    QString titulo;
    QString url;

    bool operator==(const Enlace&) const = default;

    // {"titulo": …, "url": …}
    QJsonObject aJson() const;
    // The value must be an object (else ErrorDecodificacion at `ruta`); a missing or mistyped text reads as
    // "".
    static Enlace desdeJson(const QJsonValue& valor, const QString& ruta = {});
    // The same from the bytes of an object checked by the scan of its row.
    static Enlace desde(const JsonCrudo::Valor& objeto);
};

size_t qHash(const Enlace& e, size_t semilla = 0) noexcept;
