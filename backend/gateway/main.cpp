#include "auth/registro.h"
#include "funciones/registro.h"
#include "nucleo/Aceptador.h"
#include "nucleo/Ajustes.h"
#include "nucleo/Bitacora.h"
#include "nucleo/Memoria.h"
#include "nucleo/Servicios.h"
#include "realtime/registro.h"
#include "rest/registro.h"
#include "storage/registro.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <memory>
#include <sched.h>
#include <thread>

namespace {

// An I/O context that can be shut down before it is destroyed: the handlers and coroutines still waiting in
// it are destroyed while every context, service and object they may touch still exists.
struct ContextoIo : boost::asio::io_context {
    using boost::asio::io_context::io_context;
    using boost::asio::io_context::shutdown;
};

// How many CPUs this process may run on (its affinity, which a container or taskset may narrow); 0 if
// unknown.
unsigned cpusPermitidas() {
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    return sched_getaffinity(0, sizeof conjunto, &conjunto) == 0 ? static_cast<unsigned>(CPU_COUNT(&conjunto))
                                                                 : 0;
}

} // namespace

int main() {
    using namespace gateway;
    conservarMemoriaLiberada();
    std::optional<Ajustes> ajustes;
    try {
        ajustes = Ajustes::cargar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmaro-gateway: %s\n", e.what());
        return 2;
    }
    // Outlives the I/O contexts below: requests waiting for a connection end with them.
    PoolBd bd(ajustes->bd, ajustes->conexionesBd);
    // One I/O context per thread: a connection, its database round trips included, stays on one thread
    // instead of being handed between threads. The first also runs the services' own background work.
    // As many as the CPUs this process may use: more only take turns on them.
    const unsigned cpus = cpusPermitidas();
    const unsigned hilos = std::max(2u, cpus > 0 ? cpus : std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<ContextoIo>> contextos;
    std::vector<boost::asio::io_context*> repartidos;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> vivos;
    for (unsigned i = 0; i < hilos; ++i) {
        contextos.push_back(std::make_unique<ContextoIo>(1));
        repartidos.push_back(contextos.back().get());
        vivos.push_back(boost::asio::make_work_guard(*contextos.back()));
    }
    bd.repartirEntre(repartidos);
    boost::asio::io_context& io = *contextos.front();
    Autenticador autenticador(ajustes->jwtSecreto, ajustes->clavePublica);
    Enrutador enrutador;
    Servicios servicios{*ajustes, autenticador, bd, enrutador, io, {}};

    std::optional<Aceptador> aceptador;
    try {
        aceptador.emplace(io, ajustes->host, ajustes->puerto, enrutador, autenticador);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmaro-gateway: cannot listen on %s:%u: %s\n", ajustes->host.c_str(),
                     ajustes->puerto, e.what());
        return 1;
    }
    // Bound before the services read their settings: asked for port 0, the system's pick is the port the
    // default addresses (the site's, the sign-in links') carry.
    ajustes->puerto = aceptador->puerto();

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

    aceptador->repartirEntre(repartidos);
    aceptador->iniciar();
    Bitacora::info("listening on " + ajustes->host + ":" + std::to_string(aceptador->puerto()));

    boost::asio::signal_set senales(io, SIGINT, SIGTERM);
    senales.async_wait([&](const boost::system::error_code&, int) {
        for (auto* c : repartidos) {
            c->stop();
        }
    });

    std::vector<std::thread> trabajadores;
    for (unsigned i = 1; i < hilos; ++i) {
        trabajadores.emplace_back([c = repartidos[i]] { c->run(); });
    }
    io.run();
    for (auto& t : trabajadores) {
        t.join();
    }
    // Shutdown, one thread left: the services' own threads stop, then the database pool's work ends; then
    // what waits in the contexts goes while everything it refers to still exists, before anything is
    // destroyed.
    for (auto it = servicios.alParar.rbegin(); it != servicios.alParar.rend(); ++it) {
        (*it)();
    }
    bd.detener();
    for (auto& c : contextos) {
        c->shutdown();
    }
    return 0;
}
