#include "nucleo/PoolBd.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <poll.h>
#include <stdexcept>

namespace gateway {

namespace asio = boost::asio;

namespace {

// Whether the socket has something to read now. The reactor reports only new readiness, and libpq may
// leave bytes in the socket after a read that filled its buffer.
bool legible(int socket) {
    pollfd p{socket, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

} // namespace

PoolBd::PoolBd(std::string conninfo, std::size_t tam)
    : conninfo_(std::move(conninfo)), tam_(std::max<std::size_t>(1, tam)), hilos_(tam) {}

PoolBd::Carril::Carril(asio::io_context& c, asio::thread_pool::executor_type servicio, std::size_t tam,
                       const std::string& conninfo)
    : contexto(c), libres(servicio, tam) {
    for (std::size_t i = 0; i < tam; ++i) {
        conexiones.push_back(std::make_unique<ConexionBd>(conninfo));
    }
}

void PoolBd::repartirEntre(const std::vector<asio::io_context*>& contextos) {
    const std::size_t n = contextos.size();
    for (std::size_t i = 0; i < n && i < tam_; ++i) {
        const std::size_t propias = tam_ / n + (i < tam_ % n ? 1 : 0);
        carriles_.push_back(
            std::make_unique<Carril>(*contextos[i], hilos_.get_executor(), propias, conninfo_));
        for (auto& c : carriles_.back()->conexiones) {
            carriles_.back()->libres.try_send(boost::system::error_code{}, c.get());
        }
    }
}

void PoolBd::detener() {
    for (auto& c : carriles_) {
        c->libres.close();
    }
}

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

PoolBd::Carril* PoolBd::carrilPropio() const {
    for (const auto& c : carriles_) {
        if (c->contexto.get_executor().running_in_this_thread()) {
            return c.get();
        }
    }
    return nullptr;
}

asio::awaitable<ResultadoBd> PoolBd::leer(ContextoBd ctx, std::string sql, Parametros parametros) {
    if (carriles_.empty()) {
        throw std::logic_error("the database pool was given no I/O contexts");
    }
    if (Carril* propio = carrilPropio()) {
        ResultadoBd r = co_await leerEn(*propio, std::move(ctx), std::move(sql), std::move(parametros));
        // The connection went back to this thread's next waiting request: letting it send its statement
        // before this reply is written keeps the database busy meanwhile.
        auto ejecutor = co_await asio::this_coro::executor;
        co_await asio::post(ejecutor, asio::use_awaitable);
        co_return r;
    }
    // A thread without connections of its own hands the statement to a thread that has some, in turn.
    Carril& otro = *carriles_[siguiente_.fetch_add(1, std::memory_order_relaxed) % carriles_.size()];
    auto tarea = leerEn(otro, std::move(ctx), std::move(sql), std::move(parametros));
    co_return co_await asio::co_spawn(otro.contexto, std::move(tarea), asio::use_awaitable);
}

asio::awaitable<ResultadoBd> PoolBd::leerEn(Carril& carril, ContextoBd ctx, std::string sql,
                                            Parametros parametros) {
    ConexionBd* c = co_await carril.libres.async_receive(asio::use_awaitable);
    // Gives the connection back however this ends; one left half-way through an answer is closed first.
    struct Devolucion {
        Carril& carril;
        ConexionBd* c;
        ~Devolucion() {
            if (c->pendiente()) {
                c->cerrar();
            }
            carril.libres.try_send(boost::system::error_code{}, c);
        }
    } devolucion{carril, c};
    const int socket = c->abrirTuberia();
    // Watched from this coroutine's own executor; released (not closed: libpq owns the socket) before the
    // connection goes back.
    asio::posix::stream_descriptor descriptor(co_await asio::this_coro::executor, socket);
    struct Soltar {
        asio::posix::stream_descriptor& d;
        ~Soltar() { d.release(); }
    } soltar{descriptor};

    c->enviar(ctx, sql, parametros);
    for (;;) {
        const bool escrito = c->vaciar();
        if (escrito) {
            break;
        }
        co_await descriptor.async_wait(asio::posix::stream_descriptor::wait_write, asio::use_awaitable);
    }
    for (;;) {
        const bool completo = c->recibir();
        if (completo) {
            break;
        }
        const bool hayMas = legible(socket);
        if (!hayMas) {
            co_await descriptor.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
        }
    }
    co_return c->resultado();
}

asio::awaitable<Tabla> PoolBd::ejecutar(ContextoBd ctx, std::string sql, Parametros parametros) {
    const ResultadoBd r = co_await leer(std::move(ctx), std::move(sql), std::move(parametros));
    co_return r.tabla();
}

} // namespace gateway
