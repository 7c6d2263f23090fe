#include "Calendario.h"

#include "Bandeja.h"
#include "Mes.h"

#include <QFrame>
#include <QHBoxLayout>

Calendario::Calendario(Store& store, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendario"));
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    mes_ = new Mes(store);
    bandeja_ = new Bandeja(store);
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::VLine);
    linea->setFrameShadow(QFrame::Plain);
    linea->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60)"));
    capa->addWidget(mes_, 1);
    capa->addWidget(linea);
    capa->addWidget(bandeja_);
}
