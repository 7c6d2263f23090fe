/*
 * Accepts the realtime WebSocket route and runs one socket per connection. One shared service is
 * captured by both the route handler and the stop callback. Each connection picks its protocol
 * version from the query string, joins the service, runs until its socket ends, and is then
 * removed.
 */
#include "realtime/registro.h"

#include "nucleo/Url.h"
#include "realtime/ServicioRealtime.h"
#include "realtime/SocketRealtime.h"

namespace gateway::realtime {

namespace {

// A plain function rather than a coroutine lambda (docs/corrutinas.md, rule 4).
boost::asio::awaitable<void> atender(std::shared_ptr<ServicioRealtime> servicio,
                                     boost::beast::tcp_stream stream, Solicitud solicitud) {
    Version version = Version::v1;
    auto [ruta, consulta] = dividirDestino(solicitud.target());
    if (auto pares = parametrosConsulta(consulta)) {
        for (const auto& [k, v] : *pares) {
            // A vsn that versionDe() does not know is skipped, so v1 stays; with several known
            // ones the last wins.
            if (auto v2 = versionDe(v); k == "vsn" && v2) {
                version = *v2;
            }
        }
    }
    auto socket = std::make_shared<SocketRealtime>(*servicio, std::move(stream), version);
    servicio->agregar(socket);
    co_await socket->correr(std::move(solicitud));
    // The local shared_ptr still owns the socket here, so the raw pointer is valid.
    servicio->quitar(socket.get());
}

} // namespace

void registrar(Servicios& s) {
    auto servicio = std::make_shared<ServicioRealtime>(s);
    s.alParar.push_back([servicio] { servicio->parar(); });
    OpcionesRuta opciones;
    opciones.autenticar = false; // the token comes with each channel's join
    s.enrutador.webSocket(
        "/realtime/v1/websocket",
        [servicio](boost::beast::tcp_stream stream, Solicitud solicitud, Identidad) {
            return atender(servicio, std::move(stream), std::move(solicitud));
        },
        opciones);
}

} // namespace gateway::realtime
