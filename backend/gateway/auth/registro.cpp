#include "registro.h"

#include "EntregaCorreos.h"
#include "ServicioAuth.h"

#include <csignal>
#include <curl/curl.h>

namespace gateway::auth {

void registrar(Servicios& s) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // libcurl runs with CURLOPT_NOSIGNAL (worker threads), so a peer that closes a connection would
    // otherwise end the whole process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    auto servicio = std::make_shared<ServicioAuth>(s);
    auto manejador = [servicio](Peticion& p) { return servicio->atender(p, p.ruta); };
    // The provider pages and their callback are opened by a browser, which sends no key.
    OpcionesRuta publica;
    publica.exigeClave = false;
    publica.autenticar = false;
    publica.limiteCuerpo = 64 * 1024;
    OpcionesRuta normal = publica;
    normal.exigeClave = true;
    s.enrutador.http("/auth/v1", manejador, normal);
    s.enrutador.http(
        "/auth/v1/authorize", [servicio](Peticion& p) { return servicio->atender(p, "/authorize"); },
        publica);
    s.enrutador.http(
        "/auth/v1/callback", [servicio](Peticion& p) { return servicio->atender(p, "/callback"); }, publica);

    EntregaCorreos::Config correo{
        s.ajustes.bd, s.ajustes.valor("PELMARO_SMTP_URL"),
        s.ajustes.valor("PELMARO_SMTP_REMITENTE", "Pelmaro Social <no-responder@localhost>")};
    if (correo.smtp && correo.smtp->empty())
        correo.smtp.reset();
    // Lives as long as the process.
    static EntregaCorreos entrega(std::move(correo));
}

} // namespace gateway::auth
