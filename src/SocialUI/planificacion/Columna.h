#pragma once

#include "SocialCore/Publicacion.h"

#include <QWidget>
#include <memory>

class DestinoTarjetas;
class ListaTarjetas;
class QLabel;
class QToolButton;
class QVBoxLayout;
class Store;
class TarjetaPub;

// One state's column of the board: header with count and "+", the state's cards in board order, and the
// drop target that moves a card to the end of the column.
class Columna : public QWidget {
    Q_OBJECT
public:
    Columna(Store& store, EstadoPub estado, QWidget* parent = nullptr);
    ~Columna() override;

    EstadoPub estado() const { return estado_; }
    // The column's cards, already in board order. Tiles are kept per card and updated in place.
    void mostrar(const QList<Publicacion>& publicaciones);
    void actualizar(const QHash<QString, const Publicacion*>& porId);
    QList<TarjetaPub*> tarjetas() const;
    bool encima() const;
    int cuenta() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Store& store_;
    EstadoPub estado_;
    DestinoTarjetas* destino_;
    QLabel* cuenta_;
    QToolButton* nueva_;
    std::unique_ptr<ListaTarjetas> lista_;
};
