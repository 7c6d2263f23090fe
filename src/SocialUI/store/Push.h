#pragma once

#include <QString>

// Remote push notifications of the desktop. This platform has no push service the application can register
// with, so the layer says so and registration stays idle.
namespace Push {
bool disponible();
// Why push is unavailable, for the notification settings.
QString motivo();
// Asks the system to register for remote notifications; delivers nothing here.
void registrar();
} // namespace Push
