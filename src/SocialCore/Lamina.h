#pragma once

#include "SocialCore/Identificador.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace JsonCrudo {
struct Valor;
}

// One slide or scene text of a card. Its id lives only in memory: fresh on every creation and every decoding.
struct Lamina {
    explicit Lamina(QString texto = {}) : id(Identificador::nuevoSubelemento()), texto(std::move(texto)) {}

    QString id;
    QString texto;

    bool operator==(const Lamina&) const = default;

    // {"texto": …}; the id is never written.
    QJsonObject aJson() const;
    // Never fails: a missing or mistyped "texto", or a value that is no object at all, gives an empty text.
    // `ruta` is unused; it lets a list read slides like links and to-dos.
    static Lamina desdeJson(const QJsonValue& valor, const QString& ruta = {});
    // The same from the bytes of an object checked by the scan of its row.
    static Lamina desde(const JsonCrudo::Valor& objeto);
};

size_t qHash(const Lamina& l, size_t semilla = 0) noexcept;
