#pragma once

#include "SocialCore/Publicacion.h"

#include <QWidget>
#include <memory>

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
    void refrescar();
    QList<TarjetaPub*> tarjetas() const;
    bool encima() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Store& store_;
    DestinoTarjetas* destino_;
    QLabel* cuenta_;
    QLabel* vacia_;
    std::unique_ptr<ListaTarjetas> lista_;
    quint64 firma_ = 0;
};
