#include "SocialUI/store/Push.h"

bool Push::disponible() {
    return false;
}

QString Push::motivo() {
    return QStringLiteral("Las notificaciones push no están disponibles en este sistema.");
}

void Push::registrar() {}
