/*
 * Reads the model's settings and mounts one FuncionSocial, shared by all requests, on the
 * functions route; a refused URL is logged but registration goes on.
 */
#include "funciones/registro.h"

#include "funciones/FuncionSocial.h"
#include "nucleo/Bitacora.h"

#include <boost/json.hpp>

namespace gateway::funciones {

void registrar(Servicios& s) {
    const auto base = s.ajustes.valor("PELMARO_MODELO_URL", "https://api.anthropic.com");
    if (!ClienteModelo::urlPermitida(base)) {
        Bitacora::error("functions: PELMARO_MODELO_URL must be https (plain http only to loopback)");
    }
    // std::stoi throws when the value does not start with a number; main() catches that and exits
    // with code 2.
    const auto espera = std::chrono::seconds(std::stoi(s.ajustes.valor("PELMARO_MODELO_ESPERA", "120")));
    auto funcion = std::make_shared<FuncionSocial>(s.bd, s.ajustes.valor("PELMARO_SECRETO_CLAVES"),
                                                   ClienteModelo(base, espera),
                                                   s.ajustes.valor("PELMARO_MODELO", "claude-sonnet-4-5"));
    s.enrutador.http("/functions/v1", [funcion](Peticion& p) { return funcion->atender(p); });
}

} // namespace gateway::funciones
