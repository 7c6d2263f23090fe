/*
 * Routes /rest/v1 to one shared ServicioRest, which the handler's captured pointer keeps alive
 * between requests.
 */
#include "rest/registro.h"

#include "rest/ServicioRest.h"

#include <memory>

namespace gateway::rest {

void registrar(Servicios& servicios) {
    auto servicio = std::make_shared<ServicioRest>(servicios.bd);
    servicios.enrutador.http("/rest/v1", [servicio](Peticion& p) { return servicio->atender(p); });
}

} // namespace gateway::rest
