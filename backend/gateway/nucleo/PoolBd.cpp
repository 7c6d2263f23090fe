#include "nucleo/PoolBd.h"

namespace gateway {

PoolBd::PoolBd(std::string conninfo, std::size_t tam) : conninfo_(std::move(conninfo)), hilos_(tam) {}

PoolBd::~PoolBd() {
    hilos_.join();
}

PoolBd::Prestamo::Prestamo(PoolBd& p) : pool(p) {
    {
        std::lock_guard bloqueo(pool.cerrojo_);
        if (!pool.libres_.empty()) {
            conexion = std::move(pool.libres_.back());
            pool.libres_.pop_back();
        }
    }
    if (!conexion) {
        conexion = std::make_unique<ConexionBd>(pool.conninfo_);
    }
    conexion->revisar();
}

PoolBd::Prestamo::~Prestamo() {
    std::lock_guard bloqueo(pool.cerrojo_);
    pool.libres_.push_back(std::move(conexion));
}

boost::asio::awaitable<Tabla> PoolBd::ejecutar(ContextoBd ctx, std::string sql, Parametros parametros) {
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    auto trabajo = [ctx = std::move(ctx), sql = std::move(sql), parametros = std::move(parametros)](
                       ConexionBd& c) { return c.ejecutar(ctx, sql, parametros); };
    co_return co_await usar(std::move(trabajo));
}

} // namespace gateway
