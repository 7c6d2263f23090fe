#include "auth/registro.h"
#include "funciones/registro.h"
#include "nucleo/Aceptador.h"
#include "nucleo/Ajustes.h"
#include "nucleo/Bitacora.h"
#include "nucleo/Servicios.h"
#include "realtime/registro.h"
#include "rest/registro.h"
#include "storage/registro.h"

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <thread>

int main() {
    using namespace gateway;
    std::optional<Ajustes> ajustes;
    try {
        ajustes = Ajustes::cargar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmaro-gateway: %s\n", e.what());
        return 2;
    }
    boost::asio::io_context io;
    Autenticador autenticador(ajustes->jwtSecreto, ajustes->clavePublica);
    PoolBd bd(ajustes->bd, ajustes->conexionesBd);
    Enrutador enrutador;
    Servicios servicios{*ajustes, autenticador, bd, enrutador, io};

    try {
        auth::registrar(servicios);
        rest::registrar(servicios);
        realtime::registrar(servicios);
        storage::registrar(servicios);
        funciones::registrar(servicios);
    } catch (const std::exception& e) {
        // A service's own setting that cannot be read.
        std::fprintf(stderr, "pelmaro-gateway: %s\n", e.what());
        return 2;
    }

    std::optional<Aceptador> aceptador;
    try {
        aceptador.emplace(io, ajustes->host, ajustes->puerto, enrutador, autenticador);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmaro-gateway: cannot listen on %s:%u: %s\n", ajustes->host.c_str(),
                     ajustes->puerto, e.what());
        return 1;
    }
    aceptador->iniciar();
    Bitacora::info("listening on " + ajustes->host + ":" + std::to_string(aceptador->puerto()));

    boost::asio::signal_set senales(io, SIGINT, SIGTERM);
    senales.async_wait([&](const boost::system::error_code&, int) { io.stop(); });

    const unsigned hilos = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> trabajadores;
    for (unsigned i = 1; i < hilos; ++i) {
        trabajadores.emplace_back([&io] { io.run(); });
    }
    io.run();
    for (auto& t : trabajadores) {
        t.join();
    }
    return 0;
}
