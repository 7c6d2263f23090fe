#pragma once

#include "SocialCore/Publicacion.h"

#include <QDate>
#include <QWidget>

class DestinoTarjetas;
class QLabel;
class Store;
class TarjetaPub;

// One day of the month grid: its number (today on a red circle), up to four compact tiles and "+N más" ("+N"
// where the cell is too narrow for it; no tiles where it is too narrow for a title's first letters).
// A double-click prepares a card for that day at 18:00; a dropped card is scheduled on that day.
//
// The weeks share the grid's height equally, so a cell's height does not follow its cards: it shows the
// tiles that fit whole, and "+N más" counts every card it does not show.
class CeldaDia : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTarjetas = 4;
    // From this width on a cell's tile shows a word of eight letters; the grid asks for it. In a narrower
    // detail column (the smallest window with the inspector open) the cells narrow down to their day number,
    // so that the whole week shows, and the tiles' titles end in "…" sooner.
    static constexpr int kAnchoLegible = 68;
    static constexpr int kAnchoMinimo = 30;
    static constexpr int kAltoMinimo = 60;

    CeldaDia(Store& store, QDate dia, bool delMes, QWidget* parent = nullptr);

    QDate dia() const { return dia_; }
    bool delMes() const { return delMes_; }
    bool hoy() const;
    bool encima() const;
    // The day's cards, already filtered and sorted.
    void mostrar(const QList<Publicacion>& delDia);
    void actualizar(const QHash<QString, const Publicacion*>& porId);
    // The tiles shown, in order.
    QList<TarjetaPub*> tarjetas() const;
    // "+N más", or empty when every card of the day shows.
    QString textoMas() const;

    // The current project's cards released on `dia`, earliest first (stable for equal times).
    static QList<Publicacion> publicacionesDelDia(const Store& store, const QDate& dia);
    // The label for `total` cards of which `mostradas` have a tile; empty when all do.
    static QString mas(int total, int mostradas);

    QSize sizeHint() const override { return {kAnchoLegible, kAltoMinimo}; }
    QSize minimumSizeHint() const override { return {kAnchoMinimo, kAltoMinimo}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void colocar();

    Store& store_;
    QDate dia_;
    bool delMes_;
    DestinoTarjetas* destino_;
    QList<TarjetaPub*> tarjetas_; // one for each of the first kMaxTarjetas cards
    int total_ = 0;
    int mostradas_ = 0;
    QLabel* mas_;
};
