#pragma once

#include "SocialCore/Publicacion.h"
#include "SocialUI/store/Store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

// Which group of a view (a day, a column, a project) each card is in, and where in it, so that a change of a
// few cards finds the groups they left, joined or moved in without going through the other cards.
// `Clave` names a group; `Orden` is what the view sorts a group's cards by.
template <typename Clave, typename Orden = int> class Reparto {
public:
    using Lugar = std::pair<Clave, Orden>;
    // Where a card goes in the view; none when it shows in no group.
    using Ubicar = std::function<std::optional<Lugar>(const Publicacion&)>;
    struct Efecto {
        // The groups a card came into, went from or moved in.
        QSet<Clave> grupos;
        // The cards that changed and stayed where they were.
        QSet<QString> enSuSitio;
    };

    explicit Reparto(Ubicar ubicar) : ubicar_(std::move(ubicar)) {}

    // Places every card of the store again.
    void llenar(const Store& store) {
        lugares_.clear();
        miembros_.clear();
        for (const Publicacion& p : store.datos().publicaciones) {
            poner(p.id, ubicar_(p));
        }
    }

    // Places again the cards that changed (came or went included).
    Efecto mover(const Store& store, const QSet<QString>& tarjetas) {
        Efecto e;
        for (const QString& id : tarjetas) {
            const Publicacion* p = store.publicacion(id);
            const std::optional<Lugar> nuevo = p ? ubicar_(*p) : std::nullopt;
            const std::optional<Lugar> viejo = poner(id, nuevo);
            if (nuevo && viejo == nuevo) {
                e.enSuSitio.insert(id);
                continue;
            }
            if (viejo) {
                e.grupos.insert(viejo->first);
            }
            if (nuevo) {
                e.grupos.insert(nuevo->first);
            }
        }
        return e;
    }

    std::optional<Clave> grupo(const QString& id) const {
        const auto it = lugares_.constFind(id);
        return it == lugares_.cend() ? std::nullopt : std::optional<Clave>(it->first);
    }

    qsizetype cuantas(const Clave& clave) const { return miembros_.value(clave).size(); }

    // A group's cards in the order of the store's list, which the views' sorts keep among equals.
    QList<Publicacion> publicaciones(const Store& store, const Clave& clave) const {
        std::vector<const Publicacion*> encontradas;
        for (const QString& id : miembros_.value(clave)) {
            if (const Publicacion* p = store.publicacion(id)) {
                encontradas.push_back(p);
            }
        }
        // The cards lie in memory in the list's order.
        std::sort(encontradas.begin(), encontradas.end(), std::less<>());
        QList<Publicacion> r;
        r.reserve(qsizetype(encontradas.size()));
        for (const Publicacion* p : encontradas) {
            r.append(*p);
        }
        return r;
    }

private:
    // Puts the card at `lugar` (none: out of every group) and says where it was.
    std::optional<Lugar> poner(const QString& id, const std::optional<Lugar>& lugar) {
        std::optional<Lugar> viejo;
        if (const auto it = lugares_.find(id); it != lugares_.end()) {
            viejo = *it;
            if (lugar == viejo) {
                return viejo;
            }
            if (const auto m = miembros_.find(viejo->first); m != miembros_.end()) {
                m->remove(id);
                if (m->isEmpty()) {
                    miembros_.erase(m);
                }
            }
            lugares_.erase(it);
        }
        if (lugar) {
            lugares_.insert(id, *lugar);
            miembros_[lugar->first].insert(id);
        }
        return viejo;
    }

    Ubicar ubicar_;
    QHash<QString, Lugar> lugares_;
    QHash<Clave, QSet<QString>> miembros_;
};

// What a column's order sorts cards by (Store::ordenadas): board order, release date, creation.
inline std::tuple<bool, double, qint64, qint64> ordenEnColumna(const Publicacion& p) {
    return {p.orden.has_value(), p.orden.value_or(0),
            p.fechaSalida ? p.fechaSalida->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max(),
            p.creada.toMSecsSinceEpoch()};
}
