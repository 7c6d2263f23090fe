#pragma once

#include "nucleo/Ajustes.h"
#include "nucleo/Autenticador.h"
#include "nucleo/Enrutador.h"
#include "nucleo/PoolBd.h"

#include <boost/asio/io_context.hpp>

namespace gateway {

// What a service gets when it registers: settings, the token checker, the database pool, the
// router and the I/O context (for timers and background tasks of its own).
struct Servicios {
    const Ajustes& ajustes;
    const Autenticador& autenticador;
    PoolBd& bd;
    Enrutador& enrutador;
    boost::asio::io_context& io;
};

} // namespace gateway
