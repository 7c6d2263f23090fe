/*
 * Keeps a column's tiles in step with its cards: `mostrar` matches them by id, makes missing tiles
 * up to a limit and retires the rest, while scrolling raises that limit.
 */
#include "ListaTarjetas.h"

#include "TarjetaPub.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

ListaTarjetas::ListaTarjetas(QVBoxLayout* capa, int desde, Fabrica fabrica)
    : capa_(capa), desde_(desde), fabrica_(std::move(fabrica)) {}

void ListaTarjetas::seguir(QScrollArea* desplazable, std::function<QList<Publicacion>()> fuente) {
    QScrollBar* barra = desplazable->verticalScrollBar();
    auto revisar = [this, barra, fuente = std::move(fuente)] {
        // Within 400 pixels of the end the limit grows by 40: a list of 100 cards has 40 tiles,
        // then 80, then 100, where the first condition stops it.
        if (orden_.size() < total_ && barra->value() >= barra->maximum() - 400) {
            limite_ += kTanda;
            mostrar(fuente());
        }
    };
    QObject::connect(barra, &QScrollBar::valueChanged, barra, revisar);
    // A resize or a newly laid out batch can change the range without moving the value, so both
    // signals are needed.
    QObject::connect(barra, &QScrollBar::rangeChanged, barra, revisar);
}

void ListaTarjetas::mostrar(const QList<Publicacion>& publicaciones) {
    total_ = publicaciones.size();
    QHash<QString, TarjetaPub*> siguen;
    QList<TarjetaPub*> orden;
    for (const Publicacion& p : publicaciones.mid(0, limite_)) {
        // Taking tiles out leaves in `porId_` those whose card is gone or lies past the limit.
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
    for (auto it = porId.cbegin(); it != porId.cend(); ++it)
        if (TarjetaPub* t = porId_.value(it.key()); t && it.value()) {
            t->setPub(*it.value());
            t->update();
        }
}
