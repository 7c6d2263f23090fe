#include "Desplazable.h"

QScrollArea* nuevoDesplazable(const QString& nombreObjeto, Qt::Orientation sentido, QWidget* contenido) {
    auto* d = new QScrollArea;
    d->setObjectName(nombreObjeto);
    d->setWidgetResizable(true);
    d->setFrameShape(QFrame::NoFrame);
    if (sentido == Qt::Vertical)
        d->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        d->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->viewport()->setAutoFillBackground(false);
    d->setWidget(contenido);
    // setWidget() turns the content's own fill on, which would hide the fill of the shape around it.
    contenido->setAutoFillBackground(false);
    return d;
}
