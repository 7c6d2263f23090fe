#pragma once

#include <QList>
#include <QString>
#include <optional>

// The screen of the main window.
enum class Pantalla { publicaciones, ideas, guia, auditorias };

namespace pantallas {
QList<Pantalla> todas();
QString texto(Pantalla pantalla);
std::optional<Pantalla> desdeTexto(const QString& texto);
} // namespace pantallas
