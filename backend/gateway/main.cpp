#include "nucleo/Ajustes.h"
#include "nucleo/Escucha.h"
#include "nucleo/Registro.h"
#include "nucleo/Servicios.h"

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <thread>

#ifdef PELMARO_CON_AUTH
#include "auth/registro.h"
#endif
#ifdef PELMARO_CON_REST
#include "rest/registro.h"
#endif
#ifdef PELMARO_CON_REALTIME
#include "realtime/registro.h"
#endif
#ifdef PELMARO_CON_STORAGE
#include "storage/registro.h"
#endif
#ifdef PELMARO_CON_FUNCIONES
#include "funciones/registro.h"
#endif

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
    [[maybe_unused]] Servicios servicios{*ajustes, autenticador, bd, enrutador, io};

#ifdef PELMARO_CON_AUTH
    auth::registrar(servicios);
#endif
#ifdef PELMARO_CON_REST
    rest::registrar(servicios);
#endif
#ifdef PELMARO_CON_REALTIME
    realtime::registrar(servicios);
#endif
#ifdef PELMARO_CON_STORAGE
    storage::registrar(servicios);
#endif
#ifdef PELMARO_CON_FUNCIONES
    funciones::registrar(servicios);
#endif

    std::optional<Escucha> escucha;
    try {
        escucha.emplace(io, ajustes->host, ajustes->puerto, enrutador, autenticador);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmaro-gateway: cannot listen on %s:%u: %s\n", ajustes->host.c_str(),
                     ajustes->puerto, e.what());
        return 1;
    }
    escucha->iniciar();
    Registro::info("listening on " + ajustes->host + ":" + std::to_string(escucha->puerto()));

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
