#pragma once

#include "SocialCore/Proyecto.h"

#include <QWidget>
#include <optional>

class EleccionAspecto;
class CopiaProyecto;
class PieAjustes;
class QLabel;
class QLineEdit;
class Store;

// The "Proyecto" tab: the current project's name, symbol and colour, edited on a working copy that an
// administrator saves through the store.
class AspectoProyecto : public QWidget {
    Q_OBJECT
public:
    explicit AspectoProyecto(Store& store, QWidget* parent = nullptr);

    const std::optional<Proyecto>& copia() const;
    // The preview tile as drawn for a symbol and colour.
    static QPixmap muestra(const QString& simbolo, ColorProyecto color, qreal escala = 1);

private:
    void refrescar();
    void guardar();

    Store& store_;
    CopiaProyecto* copia_;
    QWidget* edicion_;
    QLabel* muestra_;
    QLineEdit* nombre_;
    EleccionAspecto* eleccion_;
    PieAjustes* pie_;
};
