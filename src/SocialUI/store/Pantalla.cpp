/*
 * Lists the screens and turns them into text and back through one table, so both directions use
 * the same names.
 */
#include "Pantalla.h"

#include "TextoEnum.h"

namespace {
constexpr std::array<std::pair<Pantalla, const char*>, 4> tabla{{
    {Pantalla::publicaciones, "publicaciones"},
    {Pantalla::ideas, "ideas"},
    {Pantalla::guia, "guia"},
    {Pantalla::auditorias, "auditorias"},
}};
} // namespace

// Written out apart from the table: a new screen has to be added to both.
QList<Pantalla> pantallas::todas() {
    return {Pantalla::publicaciones, Pantalla::ideas, Pantalla::guia, Pantalla::auditorias};
}
QString pantallas::texto(Pantalla pantalla) {
    return enumTexto(tabla, pantalla);
}
std::optional<Pantalla> pantallas::desdeTexto(const QString& texto) {
    return enumDesdeTexto(tabla, texto);
}
