#include "storage/registro.h"

#include "nucleo/Bitacora.h"
#include "storage/ServicioStorage.h"

#include <memory>

namespace gateway::storage {

void registrar(Servicios& s) {
    auto raiz = s.ajustes.valor("PELMARO_ALMACEN");
    if (!raiz || raiz->empty()) {
        Bitacora::info("storage: PELMARO_ALMACEN is not set; /storage/v1 is off");
        return;
    }
    auto servicio = std::make_shared<ServicioStorage>(s.autenticador, s.bd, std::make_shared<Almacen>(*raiz));
    OpcionesRuta opciones;
    // Uploads come as multipart forms, a little larger than the biggest object allowed.
    opciones.limiteCuerpo = 16 * 1024 * 1024;
    // Public reads come without a key (the update feed, image loaders); uploads check it themselves.
    opciones.exigeClave = false;
    s.enrutador.http(
        "/storage/v1", [servicio](Peticion& p) { return servicio->atender(p); }, opciones);
}

} // namespace gateway::storage
