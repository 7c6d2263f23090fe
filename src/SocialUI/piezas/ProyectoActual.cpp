/*
 * Returns a copy of the matching project, and nothing also when no loaded project matches.
 */
#include "ProyectoActual.h"

#include "SocialUI/store/Store.h"

std::optional<Proyecto> proyectoActual(const Store& store) {
    if (!store.proyectoID())
        return std::nullopt;
    for (const Proyecto& p : store.datos().proyectos)
        if (p.id == *store.proyectoID())
            return p;
    return std::nullopt;
}
