/*
 * Hashes a message over the same six fields its equality compares.
 */
#include "SocialCore/MensajeIdea.h"

#include "SocialCore/Hashador.h"

size_t qHash(const MensajeIdea& m, size_t semilla) noexcept {
    return (Hashador(semilla) << m.id << m.proyectoID << m.autorID << m.texto << m.ideas << m.creado).valor();
}
