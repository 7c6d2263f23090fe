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
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

// The CPUs this process may run on (its affinity, which a container or taskset may narrow), in order.
std::vector<int> cpusPermitidas() {
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof conjunto, &conjunto) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &conjunto)) {
                cpus.push_back(c);
            }
        }
    }
    return cpus;
}

void fijarEn(int cpu) {
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    CPU_SET(cpu, &conjunto);
    // Only a hint: a thread left free still works.
    pthread_setaffinity_np(pthread_self(), sizeof conjunto, &conjunto);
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
    const std::vector<int> cpus = cpusPermitidas();
    const unsigned hilos = std::max<unsigned>(2, cpus.empty() ? std::thread::hardware_concurrency()
                                                              : static_cast<unsigned>(cpus.size()));
    std::vector<std::unique_ptr<boost::asio::io_context>> contextos;
    std::vector<boost::asio::io_context*> repartidos;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> vivos;
    for (unsigned i = 0; i < hilos; ++i) {
        contextos.push_back(std::make_unique<boost::asio::io_context>(1));
        repartidos.push_back(contextos.back().get());
        vivos.push_back(boost::asio::make_work_guard(*contextos.back()));
    }
    bd.repartirEntre(repartidos);
    boost::asio::io_context& io = *contextos.front();
    Autenticador autenticador(ajustes->jwtSecreto, ajustes->clavePublica);
    Enrutador enrutador;
    Servicios servicios{*ajustes, autenticador, bd, enrutador, io};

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
    // Each of the other I/O threads keeps to a CPU of its own, so that the scheduler does not move it
    // (and its caches) around between the database's processes. The first, which started the services'
    // own threads and may start more, stays free.
    const bool fijar = cpus.size() >= hilos;
    for (unsigned i = 1; i < hilos; ++i) {
        trabajadores.emplace_back([c = repartidos[i], cpu = fijar ? cpus[i] : -1] {
            if (cpu >= 0) {
                fijarEn(cpu);
            }
            c->run();
        });
    }
    io.run();
    for (auto& t : trabajadores) {
        t.join();
    }
    bd.detener();
    return 0;
}
