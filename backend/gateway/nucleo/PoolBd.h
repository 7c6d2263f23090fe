#pragma once

#include "nucleo/ConexionBd.h"

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace gateway {

// Two sets of `tam` libpq connections. One-statement transactions (leer, ejecutar) run pipelined on the
// caller's own thread: sent in one write, awaited on the connection's socket. Those connections are
// shared out among the I/O threads, each thread using only its own, so that neither a connection nor the
// request waiting for it ever passes between threads; each takes a second transaction while the first is
// answered, so that Postgres finds the next one waiting instead of idling until the gateway's thread comes
// back. Work that needs a connection for longer (usar) runs blocking on a small thread pool, one connection
// per thread. A broken connection reconnects on its next use.
class PoolBd {
public:
    PoolBd(std::string conninfo, std::size_t tam);
    ~PoolBd();

    // Shares the pipelined connections out among these contexts, each run by one thread; once, before the
    // first leer. A context left without one (more threads than connections) sends its statements to
    // another context's connections, as do threads that are none of these.
    void repartirEntre(const std::vector<boost::asio::io_context*>& contextos);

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

    // At shutdown, once the I/O threads and every other thread that uses the pool have stopped, and before
    // the contexts go: requests still waiting for a connection are ended, the sockets leave the contexts'
    // reactors, and the work handed to the database threads is finished, its answers left in the callers'
    // contexts. Work still in hand when a caller's context is gone would hand its answer to freed memory.
    void detener();

private:
    struct Prestamo {
        explicit Prestamo(PoolBd& p);
        ~Prestamo();
        PoolBd& pool;
        std::unique_ptr<ConexionBd> conexion;
    };

    struct Tuberia;
    struct Espera;

    // One I/O context's pipelined connections, touched only from its thread. The channel holds a turn for
    // each transaction a connection may still take; that thread's requests wait there when none is left.
    struct Carril {
        Carril(boost::asio::io_context& c, boost::asio::thread_pool::executor_type servicio, std::size_t tam,
               const std::string& conninfo);
        ~Carril();
        boost::asio::io_context& contexto;
        std::vector<std::unique_ptr<Tuberia>> tuberias;
        boost::asio::experimental::channel<void(boost::system::error_code, Tuberia*)> turnos;
    };

    Carril* carrilPropio() const;
    boost::asio::awaitable<ResultadoBd> leerEn(Carril& carril, ContextoBd ctx, std::string sql,
                                               Parametros parametros);
    // One transaction sent on t and its whole answer, refused steps included.
    static boost::asio::awaitable<ConexionBd::Respuesta> idaYVuelta(Carril& carril, Tuberia& t,
                                                                    const ContextoBd& ctx,
                                                                    const std::string& sql,
                                                                    const Parametros& parametros);
    static boost::asio::awaitable<void> conducir(Tuberia& t, unsigned generacion);
    static void romper(Tuberia& t, std::exception_ptr error);
    static void despertar(Tuberia& t);

    std::string conninfo_;
    std::size_t tam_;
    std::mutex cerrojo_;
    std::vector<std::unique_ptr<ConexionBd>> libres_;
    boost::asio::thread_pool hilos_;
    // Only those with connections; the channels take their services from hilos_, which outlives the
    // requests still waiting in them when the I/O contexts are torn down.
    std::vector<std::unique_ptr<Carril>> carriles_;
    std::atomic<std::size_t> siguiente_{0};
};

} // namespace gateway
