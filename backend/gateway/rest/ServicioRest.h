#pragma once

#include "nucleo/Enrutador.h"
#include "nucleo/PoolBd.h"
#include "rest/Catalogo.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace gateway::rest {

// The I/O stage of /rest/v1: parse and build (pure), then one transaction under the caller's role.
class ServicioRest {
public:
    explicit ServicioRest(PoolBd& bd);

    boost::asio::awaitable<Respuesta> atender(Peticion& peticion);

private:
    // The cached catalogue, reloaded when older than `vigencia`.
    boost::asio::awaitable<std::shared_ptr<const Catalogo>> catalogo(std::chrono::seconds vigencia);

    PoolBd& bd_;
    std::mutex cerrojo_;
    std::shared_ptr<const Catalogo> catalogo_;
    std::chrono::steady_clock::time_point cargado_;
};

} // namespace gateway::rest
