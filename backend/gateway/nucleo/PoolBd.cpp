#include "nucleo/PoolBd.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <poll.h>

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
    : conninfo_(std::move(conninfo)), hilos_(tam), libresTuberia_(hilos_.get_executor(), tam) {
    for (std::size_t i = 0; i < tam; ++i) {
        tuberias_.push_back(std::make_unique<ConexionBd>(conninfo_));
        libresTuberia_.try_send(boost::system::error_code{}, tuberias_.back().get());
    }
}

void PoolBd::detener() {
    libresTuberia_.close();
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

asio::awaitable<ResultadoBd> PoolBd::leer(ContextoBd ctx, std::string sql, Parametros parametros) {
    ConexionBd* c = co_await libresTuberia_.async_receive(asio::use_awaitable);
    // Gives the connection back however this ends; one left half-way through an answer is closed first.
    struct Devolucion {
        PoolBd& pool;
        ConexionBd* c;
        ~Devolucion() {
            if (c->pendiente()) {
                c->cerrar();
            }
            pool.libresTuberia_.try_send(boost::system::error_code{}, c);
        }
    } devolucion{*this, c};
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
