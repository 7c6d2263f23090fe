/*
 * Hashes a card by feeding its fields in declaration order to one Hashador. A new field joins the
 * defaulted equality by itself, but the hash only when added here.
 */
#include "SocialCore/Publicacion.h"

#include "SocialCore/Hashador.h"

size_t qHash(const Publicacion& p, size_t semilla) noexcept {
    Hashador h(semilla);
    h << p.id << p.proyectoID << p.titulo << p.estado << p.formato << p.redes << p.fechaSalida
      << p.responsableID << p.revisorID << p.entrega << p.pilar << p.pedido << p.texto << p.primerasLineas
      << p.hashtags << p.laminas << p.enlaceDiseno << p.enlaces << p.archivos << p.pendientes
      << p.enlacePublicado << p.revisionClaude << p.orden << p.autorID << p.creada;
    return h.valor();
}
