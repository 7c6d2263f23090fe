/*
 * Hashes a membership over the same three fields its equality compares.
 */
#include "SocialCore/MiembroProyecto.h"

#include "SocialCore/Hashador.h"

size_t qHash(const MiembroProyecto& m, size_t semilla) noexcept {
    return (Hashador(semilla) << m.proyectoID << m.perfilID << m.esAdmin).valor();
}
