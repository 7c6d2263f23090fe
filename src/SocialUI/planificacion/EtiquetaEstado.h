#pragma once

#include "SocialCore/EstadoPub.h"

#include <QWidget>

// A card state's label: a dot in the state's colour and its name.
class EtiquetaEstado : public QWidget {
    Q_OBJECT
public:
    explicit EtiquetaEstado(EstadoPub estado, QWidget* parent = nullptr);

    EstadoPub estado() const { return estado_; }
    QString texto() const;
    QColor colorPunto() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    EstadoPub estado_;
};
