/*
 * Hashes the fields that operator== compares, so equal invitations hash alike.
 */
#include "SocialCore/Invitacion.h"

#include "SocialCore/Hashador.h"

size_t qHash(const Invitacion& i, size_t semilla) noexcept {
    return (Hashador(semilla) << i.id << i.correo << i.proyectoID << i.esAdmin).valor();
}
