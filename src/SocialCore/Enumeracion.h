#pragma once

#include "SocialCore/ErrorDecodificacion.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

// The text enumerations of the model share one shape: cases in a fixed order, each with its raw text (the
// case name), built back from a text only by exact match, and written to JSON as that text. Each enumeration
// specialises `Enumeracion<E>` with `static constexpr std::array casos`, whose elements have at least `.caso`
// and `.valor` (the raw text) and list the cases in declaration order; an enumeration that reads unknown
// texts as one case (instead of failing) also names it in `porDefecto`.
template <typename E> struct Enumeracion;

template <typename E>
concept EnumeracionDeTexto = requires {
    Enumeracion<E>::casos;
    Enumeracion<E>::casos[0].caso;
    Enumeracion<E>::casos[0].valor;
};

namespace detalle {
template <typename E> constexpr const auto& casoDe(E e) {
    return Enumeracion<E>::casos[static_cast<std::size_t>(e)];
}

template <typename E> consteval bool casosEnOrden() {
    const auto& c = Enumeracion<E>::casos;
    for (std::size_t i = 0; i < c.size(); ++i)
        if (static_cast<std::size_t>(c[i].caso) != i)
            return false;
    return true;
}
} // namespace detalle

// Every case, in declaration order (for `EstadoPub`, the order of the board's columns).
template <EnumeracionDeTexto E> constexpr auto todos() {
    static_assert(detalle::casosEnOrden<E>(), "the table must list the cases in declaration order");
    std::array<E, Enumeracion<E>::casos.size()> r{};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = Enumeracion<E>::casos[i].caso;
    return r;
}

// The raw text of a case, which is also its id.
template <EnumeracionDeTexto E> QString valor(E e) {
    return QString::fromUtf16(detalle::casoDe(e).valor);
}

// The case whose raw text is exactly `texto` (case and accents count), or none.
template <EnumeracionDeTexto E> std::optional<E> desdeValor(QStringView texto) {
    for (const auto& c : Enumeracion<E>::casos)
        if (texto == QStringView(c.valor))
            return c.caso;
    return std::nullopt;
}

template <EnumeracionDeTexto E> QJsonValue enumeracionAJson(E e) {
    return valor(e);
}

// A JSON string naming a case. Anything but a string fails; a string that names no case fails too, unless the
// enumeration has a `porDefecto`, which it then gives.
template <EnumeracionDeTexto E> E enumeracionDesdeJson(const QJsonValue& v, const QString& ruta = {}) {
    if (!v.isString())
        throw ErrorDecodificacion(ruta, QStringLiteral("se esperaba texto"));
    if (const auto e = desdeValor<E>(v.toString()))
        return *e;
    if constexpr (requires { Enumeracion<E>::porDefecto; })
        return Enumeracion<E>::porDefecto;
    else
        throw ErrorDecodificacion(ruta, QStringLiteral("valor desconocido «%1»").arg(v.toString()));
}
