#pragma once

#include "SocialCore/Publicacion.h"
#include "SocialUI/piezas/Reparto.h"
#include "SocialUI/store/CambioDatos.h"

#include <QWidget>
#include <memory>
#include <optional>

class DestinoTarjetas;
class ListaTarjetas;
class QLabel;
class QVBoxLayout;
class Store;
class TarjetaPub;

// The column beside the month grid with the current project's unpublished cards that have no date.
// A card dropped here loses its release date.
class Bandeja : public QWidget {
    Q_OBJECT
public:
    explicit Bandeja(Store& store, QWidget* parent = nullptr);
    ~Bandeja() override;

    static QList<Publicacion> publicacionesSinFecha(const Store& store);
    // Shows every card again, now.
    void refrescar();
    QList<TarjetaPub*> tarjetas() const;
    bool encima() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Updates the cards that changed, or everything for another project.
    void actualizar(const CambioDatos& cambio);
    void mostrar();

    Store& store_;
    DestinoTarjetas* destino_;
    QLabel* cuenta_;
    QLabel* vacia_;
    std::unique_ptr<ListaTarjetas> lista_;
    // The project's cards in the tray (one group), by their order in it.
    Reparto<int, std::tuple<bool, double, qint64, qint64>> cartas_;
    std::optional<QString> proyecto_;
};
