#pragma once

// Helpers shared by the store's source files; not part of its interface.

#include "SocialUI/store/Store.h"

#include <QStringList>
#include <QStringLiteral>
#include <algorithm>
#include <chrono>

namespace store_interno {

using namespace std::chrono_literals;

inline constexpr auto esperaRecarga = 350ms;
inline constexpr auto esperaGuardado = 600ms;
inline constexpr auto esperaFase = 250ms;
inline constexpr int intentosFase = 40;

inline const QString claveProyecto = QStringLiteral("proyecto");

template <typename Lista, typename Pred> auto buscar(Lista& lista, Pred pred) {
    return std::find_if(lista.begin(), lista.end(), pred);
}

template <typename T> auto conId(const QString& id) {
    return [&id](const T& x) { return x.id == id; };
}

// The first element with that id.
template <typename T> std::optional<T> buscarPorId(const QList<T>& lista, const QString& id) {
    const auto it = std::find_if(lista.begin(), lista.end(), conId<T>(id));
    return it == lista.end() ? std::nullopt : std::optional<T>(*it);
}

// Replaces the first element with the same id, or adds the new one at the front or the end.
template <typename T> void reemplazarOAgregar(QList<T>& lista, const T& x, bool alFrente) {
    auto it = buscar(lista, conId<T>(x.id));
    if (it != lista.end()) {
        *it = x;
    } else if (alFrente) {
        lista.prepend(x);
    } else {
        lista.append(x);
    }
}

} // namespace store_interno
