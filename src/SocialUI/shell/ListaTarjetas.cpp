/*
 * Keeps a run of tiles in a layout, starting at a fixed index, matched to a list of cards by id,
 * so that a tile is reused while its card stays listed.
 */
#include "ListaTarjetas.h"

#include "TarjetaPub.h"

#include <QVBoxLayout>

ListaTarjetas::ListaTarjetas(QVBoxLayout* capa, int desde, Fabrica fabrica)
    : capa_(capa), desde_(desde), fabrica_(std::move(fabrica)) {}

void ListaTarjetas::mostrar(const QList<Publicacion>& publicaciones) {
    QHash<QString, TarjetaPub*> siguen;
    QList<TarjetaPub*> orden;
    for (const Publicacion& p : publicaciones) {
        // Taking each match out leaves in `porId_` only the tiles whose cards are gone.
        TarjetaPub* t = porId_.take(p.id);
        if (t)
            t->setPub(p);
        else
            t = fabrica_(p);
        siguen.insert(p.id, t);
        orden << t;
    }
    // Tiles of cards that left go later: one of them may be handling the drop that moved its card.
    for (TarjetaPub* t : std::as_const(porId_)) {
        capa_->removeWidget(t);
        t->hide();
        t->deleteLater();
    }
    porId_ = siguen;
    // The layout is rebuilt only when the sequence of tiles differs; changed contents were already
    // handled by `setPub`.
    if (orden != orden_) {
        for (TarjetaPub* t : std::as_const(orden_))
            capa_->removeWidget(t);
        for (int i = 0; i < orden.size(); ++i)
            capa_->insertWidget(desde_ + i, orden[i]);
        for (TarjetaPub* t : std::as_const(orden))
            t->show();
    }
    orden_ = orden;
}

void ListaTarjetas::actualizar(const QHash<QString, const Publicacion*>& porId) {
    for (TarjetaPub* t : std::as_const(orden_))
        if (const Publicacion* p = porId.value(t->pub().id); p && !(*p == t->pub()))
            t->setPub(*p);
}
