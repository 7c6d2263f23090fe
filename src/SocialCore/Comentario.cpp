/*
 * Hashes all seven fields the defaulted == compares, so equal entries have equal hashes.
 */
#include "SocialCore/Comentario.h"

#include "SocialCore/Hashador.h"

size_t qHash(const Comentario& c, size_t semilla) noexcept {
    return (Hashador(semilla) << c.id << c.publicacionID << c.autorID << c.texto << c.tipo << c.resuelto
                              << c.creado)
        .valor();
}
