#pragma once

#include "SocialCore/Publicacion.h"
#include "SocialUI/piezas/Reparto.h"
#include "SocialUI/store/CambioDatos.h"

#include <QWidget>
#include <optional>

class Columna;
class RefrescoCambios;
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
    // Updates the columns and tiles of the cards that changed, or everything for another project.
    void actualizar(const CambioDatos& cambio);
    void mostrar(int columna);

    Store& store_;
    QList<Columna*> columnas_;
    RefrescoCambios* refresco_;
    // The project's cards by column (state) and their order in it.
    Reparto<int, std::tuple<bool, double, qint64, qint64>> columnasDe_;
    std::optional<QString> proyecto_;
};
