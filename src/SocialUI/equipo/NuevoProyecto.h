#pragma once

#include "SocialCore/ColorProyecto.h"

#include <QDialog>

class EleccionAspecto;
class QLineEdit;
class QPushButton;
class Store;

// The new-project sheet: a name and a look; "Guardar" creates the project through the store and closes.
class NuevoProyecto : public QDialog {
    Q_OBJECT
public:
    explicit NuevoProyecto(Store& store, QWidget* parent = nullptr);

private:
    void crear();

    Store& store_;
    QLineEdit* nombre_;
    EleccionAspecto* eleccion_;
    QPushButton* guardar_;
};
