#pragma once

#include "NuevoProyecto.h"

#include <QPointer>
#include <QWidget>

class IconoApp;
class QLabel;
class Refresco;
class Store;

// The screen of a signed-in person who belongs to no project: their address to pass on to an administrator,
// and ways on (create a project, check again, sign out). Any open sheet here is the new-project sheet.
class SinProyectos : public QWidget {
    Q_OBJECT
public:
    explicit SinProyectos(Store& store, QWidget* parent = nullptr);

    static QString explicacion(const Store& store);
    NuevoProyecto* hoja() const { return hoja_; }

private:
    void seguirHoja();

    Store& store_;
    IconoApp* icono_;
    QLabel* explicacion_;
    QPointer<NuevoProyecto> hoja_;
    Refresco* refresco_;
};
