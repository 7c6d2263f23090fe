#pragma once

#include "nucleo/ConexionBd.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <mutex>
#include <vector>

namespace gateway {

// Two sets of `tam` libpq connections. One-statement transactions (leer, ejecutar) run pipelined on the
// caller's own thread: sent in one write, awaited on the connection's socket, no hand-off to another
// thread. Work that needs a connection for longer (usar) runs blocking on a small thread pool, one
// connection per thread. A broken connection reconnects on its next use.
class PoolBd {
public:
    PoolBd(std::string conninfo, std::size_t tam);
    ~PoolBd();

    // Runs f(ConexionBd&) on a database thread; its result or exception comes back to the caller's executor.
    template <class F> boost::asio::awaitable<std::invoke_result_t<F&, ConexionBd&>> usar(F f) {
        using R = std::invoke_result_t<F&, ConexionBd&>;
        // docs/corrutinas.md, rule 2: no temporaries inside a co_await expression.
        auto tarea = [this, f = std::move(f)]() mutable -> boost::asio::awaitable<R> {
            Prestamo p(*this);
            co_return f(*p.conexion);
        };
        co_return co_await boost::asio::co_spawn(hilos_.get_executor(), std::move(tarea),
                                                 boost::asio::use_awaitable);
    }

    // One statement in a transaction under ctx, its rows as libpq returned them; throws ErrorBd.
    boost::asio::awaitable<ResultadoBd> leer(ContextoBd ctx, std::string sql, Parametros parametros);
    // The same, its rows copied out.
    boost::asio::awaitable<Tabla> ejecutar(ContextoBd ctx, std::string sql, Parametros parametros);

    // At shutdown, once the I/O threads have stopped: requests still waiting for a connection are ended.
    void detener();

private:
    struct Prestamo {
        explicit Prestamo(PoolBd& p);
        ~Prestamo();
        PoolBd& pool;
        std::unique_ptr<ConexionBd> conexion;
    };

    std::string conninfo_;
    std::mutex cerrojo_;
    std::vector<std::unique_ptr<ConexionBd>> libres_;
    boost::asio::thread_pool hilos_;
    // The pipelined connections; the free ones wait in the channel, and so do the requests when none is free.
    std::vector<std::unique_ptr<ConexionBd>> tuberias_;
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, ConexionBd*)>
        libresTuberia_;
};

} // namespace gateway
