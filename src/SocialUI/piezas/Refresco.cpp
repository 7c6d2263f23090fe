#include "Refresco.h"

#include <QMetaObject>

Refresco::Refresco(QObject* dueno, std::function<void()> accion)
    : QObject(dueno), accion_(std::move(accion)) {}

void Refresco::pedir() {
    if (pendiente_)
        return;
    pendiente_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pendiente_ = false;
            accion_();
        },
        Qt::QueuedConnection);
}
