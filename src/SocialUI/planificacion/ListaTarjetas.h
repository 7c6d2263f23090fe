#pragma once

#include "SocialCore/Publicacion.h"

#include <QHash>
#include <QList>
#include <functional>

class QScrollArea;
class QVBoxLayout;
class TarjetaPub;

// The tiles of a vertical list of cards, kept per card id and updated in place, so that a reload or a
// keystroke in the inspector touches only the tiles that changed. Tiles are made as the list scrolls
// towards them: a long column costs only what has been in view.
class ListaTarjetas {
public:
    using Fabrica = std::function<TarjetaPub*(const Publicacion&)>;
    // Tiles go into `capa` from position `desde` on.
    ListaTarjetas(QVBoxLayout* capa, int desde, Fabrica fabrica);

    void mostrar(const QList<Publicacion>& publicaciones);
    // Makes more tiles when the scroll area nears the end of those already made, from the cards that
    // `fuente` gives then (the list's current cards, in order).
    void seguir(QScrollArea* desplazable, std::function<QList<Publicacion>()> fuente);
    int hechas() const { return int(orden_.size()); }
    // Cards that stayed in their place: hands their tiles, where made, the cards' current values (their
    // threads may have changed too). Touches only those tiles, so a keystroke costs one tile, not the list.
    void actualizar(const QHash<QString, const Publicacion*>& porId);
    const QList<TarjetaPub*>& tarjetas() const { return orden_; }

private:
    QVBoxLayout* capa_;
    int desde_;
    Fabrica fabrica_;
    QHash<QString, TarjetaPub*> porId_;
    QList<TarjetaPub*> orden_;
    qsizetype total_ = 0;
    int limite_ = kTanda;
    static constexpr int kTanda = 40;
};
