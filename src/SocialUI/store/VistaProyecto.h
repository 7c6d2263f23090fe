#pragma once

#include <QList>
#include <QString>
#include <optional>

// How the posts screen shows the current project's cards.
enum class VistaProyecto { calendario, tablero };

namespace vistas_proyecto {
QList<VistaProyecto> todas();
QString texto(VistaProyecto vista);
std::optional<VistaProyecto> desdeTexto(const QString& texto);
} // namespace vistas_proyecto
