#pragma once

#include "nucleo/Ajustes.h"
#include "nucleo/Autenticador.h"
#include "nucleo/Enrutador.h"
#include "nucleo/PoolBd.h"

#include <boost/asio/io_context.hpp>
#include <functional>
#include <vector>

namespace gateway {

// What a service gets when it registers: settings, the token checker, the database pool, the
// router and the I/O context (for timers and background tasks of its own).
struct Servicios {
    const Ajustes& ajustes;
    const Autenticador& autenticador;
    PoolBd& bd;
    Enrutador& enrutador;
    boost::asio::io_context& io;
    // How a service with threads of its own stops them at shutdown: called once the I/O threads have
    // stopped and before the database pool finishes its work, so that no thread starts more of it.
    std::vector<std::function<void()>> alParar;
};

} // namespace gateway
