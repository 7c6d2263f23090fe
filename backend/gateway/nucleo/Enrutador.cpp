/*
 * Keeps routes in one vector and finds the longest matching prefix of the wanted kind; registering
 * another route can invalidate pointers buscar returned earlier.
 */
#include "nucleo/Enrutador.h"

namespace gateway {

void Enrutador::http(std::string prefijo, ManejadorHttp manejador, OpcionesRuta opciones) {
    rutas_.push_back(Ruta{std::move(prefijo), std::move(manejador), {}, opciones});
}

void Enrutador::webSocket(std::string prefijo, ManejadorWs manejador, OpcionesRuta opciones) {
    rutas_.push_back(Ruta{std::move(prefijo), {}, std::move(manejador), opciones});
}

const Ruta* Enrutador::buscar(std::string_view ruta, bool esWebSocket) const {
    const Ruta* mejor = nullptr;
    for (const auto& r : rutas_) {
        if (esWebSocket ? !r.ws : !r.http) {
            continue;
        }
        if (!ruta.starts_with(r.prefijo)) {
            continue;
        }
        // Prefix "/rest" takes "/rest" and "/rest/x" but not "/restos"; one ending in '/' already
        // stops at a boundary.
        if (ruta.size() > r.prefijo.size() && ruta[r.prefijo.size()] != '/' && !r.prefijo.ends_with('/')) {
            continue;
        }
        // Strictly longer, so among equal prefixes the first registered wins.
        if (!mejor || r.prefijo.size() > mejor->prefijo.size()) {
            mejor = &r;
        }
    }
    return mejor;
}

} // namespace gateway
