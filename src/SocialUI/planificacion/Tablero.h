#pragma once

#include "SocialCore/Publicacion.h"

#include <QWidget>

class Columna;
class Refresco;
class Store;

// The current project's cards as seven state columns that scroll sideways.
class Tablero : public QWidget {
    Q_OBJECT
public:
    explicit Tablero(Store& store, QWidget* parent = nullptr);

    Columna* columna(EstadoPub estado) const;
    // The cards of one column, in board order.
    static QList<Publicacion> deColumna(const Store& store, EstadoPub estado);
    // Rebuilds now instead of on the next turn of the event loop.
    void refrescar();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Store& store_;
    QList<Columna*> columnas_;
    Refresco* refresco_;
    quint64 firma_ = 0;
};
