/*
 * Lists the project views and converts them to and from text through one table, so both directions
 * agree; a new view goes into the table and todas().
 */
#include "VistaProyecto.h"

#include "TextoEnum.h"

namespace {
constexpr std::array<std::pair<VistaProyecto, const char*>, 2> tabla{{
    {VistaProyecto::calendario, "calendario"},
    {VistaProyecto::tablero, "tablero"},
}};
} // namespace

QList<VistaProyecto> vistas_proyecto::todas() {
    return {VistaProyecto::calendario, VistaProyecto::tablero};
}
QString vistas_proyecto::texto(VistaProyecto vista) {
    return enumTexto(tabla, vista);
}
std::optional<VistaProyecto> vistas_proyecto::desdeTexto(const QString& texto) {
    return enumDesdeTexto(tabla, texto);
}
