/*
 * Hashes the same fields the defaulted == compares, so equal audits hash alike; include new ones.
 */
#include "SocialCore/Auditoria.h"

#include "SocialCore/Hashador.h"

size_t qHash(const Auditoria& a, size_t semilla) noexcept {
    return (Hashador(semilla) << a.id << a.proyectoID << a.titulo << a.desde << a.hasta << a.datos
                              << a.resultado << a.estado << a.error << a.autorID << a.creada)
        .valor();
}
