/*
 * Hashes a guide section over the seven fields its equality compares, the stored-row ones
 * included.
 */
#include "SocialCore/SeccionGuia.h"

#include "SocialCore/Hashador.h"

size_t qHash(const SeccionGuia& s, size_t semilla) noexcept {
    return (Hashador(semilla) << s.id << s.proyectoID << s.titulo << s.contenido << s.orden << s.actualizada
                              << s.editadaPor)
        .valor();
}
