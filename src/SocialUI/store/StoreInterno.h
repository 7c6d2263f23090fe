#pragma once

// Helpers shared by the store's source files; not part of its interface.

#include "SocialUI/store/Store.h"

#include <QStringLiteral>
#include <algorithm>
#include <chrono>

namespace store_interno {

using namespace std::chrono_literals;

inline constexpr auto esperaRecarga = 350ms;
inline constexpr auto esperaGuardado = 600ms;
inline constexpr auto esperaModeloDemo = 1000ms;
inline constexpr auto esperaFase = 250ms;
inline constexpr int intentosFase = 40;

inline const QString claveProyecto = QStringLiteral("proyecto");

template <typename Lista, typename Pred> auto buscar(Lista& lista, Pred pred) {
    return std::find_if(lista.begin(), lista.end(), pred);
}

template <typename T> auto conId(const QString& id) {
    return [&id](const T& x) { return x.id == id; };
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

// The save pipeline of one card: at most one write in flight; a newer version waits for it and only the
// latest is written after it.
struct Store::Guardado {
    Publicacion version;
    quint64 numero = 0; // of the latest scheduling; a wait that is not the latest sends nothing
    Cancelacion espera; // cuts the running delay short
    bool esperando = false;
    bool listo = false;   // `version` is due to be written
    bool enVuelo = false; // a write is running
    bool borrar = false;  // a deletion waits for the write in flight
    bool fallo = false;   // the last write failed
    // Waiting for the pipeline to end; given whether the last write succeeded.
    std::vector<Aviso<bool>> alTerminar;
};
