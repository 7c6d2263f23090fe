#pragma once

#include "SocialCore/Publicacion.h"

#include <QDate>
#include <QWidget>

class DestinoTarjetas;
class QLabel;
class QVBoxLayout;
class Store;
class TarjetaPub;

// One day of the month grid: its number (today on a red circle), up to four compact tiles and "+N más".
// A double-click prepares a card for that day at 18:00; a dropped card is scheduled on that day.
class CeldaDia : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTarjetas = 4;

    CeldaDia(Store& store, QDate dia, bool delMes, QWidget* parent = nullptr);

    QDate dia() const { return dia_; }
    bool delMes() const { return delMes_; }
    bool hoy() const;
    bool encima() const;
    // The day's cards, already filtered and sorted.
    void mostrar(const QList<Publicacion>& delDia);
    void actualizar(const QHash<QString, const Publicacion*>& porId);
    QList<TarjetaPub*> tarjetas() const;
    // "+N más", or empty when everything fits.
    QString textoMas() const;

    // The current project's cards released on `dia`, earliest first (stable for equal times).
    static QList<Publicacion> publicacionesDelDia(const Store& store, const QDate& dia);
    static QString mas(int n);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    Store& store_;
    QDate dia_;
    bool delMes_;
    DestinoTarjetas* destino_;
    QVBoxLayout* capa_;
    QList<TarjetaPub*> tarjetas_;
    QLabel* mas_;
};
