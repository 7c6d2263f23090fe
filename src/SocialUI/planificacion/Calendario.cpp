#include "Calendario.h"

#include "Bandeja.h"
#include "Mes.h"
#include "SocialUI/piezas/Desplazable.h"

#include <QFrame>
#include <QHBoxLayout>

Calendario::Calendario(Store& store, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendario"));
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    contenido_ = new QWidget;
    auto* fila = new QHBoxLayout(contenido_);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    mes_ = new Mes(store);
    bandeja_ = new Bandeja(store);
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::VLine);
    linea->setFrameShadow(QFrame::Plain);
    linea->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60)"));
    fila->addWidget(mes_, 1);
    fila->addWidget(linea);
    fila->addWidget(bandeja_);
    // In a detail column narrower than the grid's narrowest cells plus the tray, the screen keeps its
    // sizes and scrolls sideways instead of squeezing the days into each other.
    capa->addWidget(nuevoDesplazable(QStringLiteral("desplazableCalendario"), Qt::Horizontal, contenido_));
}

int Calendario::anchoNecesario() const {
    return contenido_->minimumSizeHint().width();
}
