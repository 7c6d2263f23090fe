#include "nucleo/PoolBd.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <optional>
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

// Transactions a connection takes at once: one answered while the next waits in Postgres's socket.
constexpr std::size_t enVueloPorConexion = 2;

} // namespace

// A request's wait for its transaction's answer, in the requesting coroutine's frame.
struct PoolBd::Espera {
    explicit Espera(const asio::any_io_executor& ejecutor)
        : senal(ejecutor, asio::steady_timer::time_point::max()) {}
    ConexionBd::Respuesta respuesta;
    std::exception_ptr error;
    bool lista = false;
    asio::steady_timer senal; // cancelled when the answer is in
};

// A pipelined connection, its socket registered with its thread's reactor from when it connects until just
// before it closes (a closed descriptor's number may be reused at once by a socket of the same reactor), and
// the transactions it has in flight, oldest first. Only one coroutine reads the answers (conducir), so
// they reach their requests in the order sent.
struct PoolBd::Tuberia {
    explicit Tuberia(const std::string& conninfo) : conexion(conninfo) {}
    struct EnVuelo {
        Espera* espera; // null once its request is gone: the answer is read and dropped
        ConexionBd::Respuesta respuesta;
    };
    ConexionBd conexion;
    std::optional<asio::posix::stream_descriptor> descriptor;
    std::deque<EnVuelo> enVuelo;
    bool leyendo = false;
    // Changes each time the connection is given up: a reader of an earlier one stops.
    unsigned generacion = 0;

    void soltar() {
        if (descriptor) {
            descriptor->release(); // libpq owns the socket
            descriptor.reset();
        }
    }
};

PoolBd::PoolBd(std::string conninfo, std::size_t tam)
    : conninfo_(std::move(conninfo)), tam_(std::max<std::size_t>(1, tam)), hilos_(tam) {}

PoolBd::Carril::Carril(asio::io_context& c, asio::thread_pool::executor_type servicio, std::size_t tam,
                       const std::string& conninfo)
    : contexto(c), turnos(servicio, tam * enVueloPorConexion) {
    for (std::size_t i = 0; i < tam; ++i) {
        tuberias.push_back(std::make_unique<Tuberia>(conninfo));
    }
    // Taken in turn: each connection's first turn before any second one.
    for (std::size_t vez = 0; vez < enVueloPorConexion; ++vez) {
        for (auto& t : tuberias) {
            turnos.try_send(boost::system::error_code{}, t.get());
        }
    }
}

PoolBd::Carril::~Carril() = default;

void PoolBd::repartirEntre(const std::vector<asio::io_context*>& contextos) {
    const std::size_t n = contextos.size();
    for (std::size_t i = 0; i < n && i < tam_; ++i) {
        const std::size_t propias = tam_ / n + (i < tam_ % n ? 1 : 0);
        carriles_.push_back(
            std::make_unique<Carril>(*contextos[i], hilos_.get_executor(), propias, conninfo_));
    }
}

void PoolBd::detener() {
    for (auto& c : carriles_) {
        c->turnos.close();
        for (auto& t : c->tuberias) {
            t->soltar();
        }
    }
    hilos_.join();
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
        co_return co_await leerEn(*propio, std::move(ctx), std::move(sql), std::move(parametros));
    }
    // A thread without connections of its own hands the statement to a thread that has some, in turn.
    Carril& otro = *carriles_[siguiente_.fetch_add(1, std::memory_order_relaxed) % carriles_.size()];
    auto tarea = leerEn(otro, std::move(ctx), std::move(sql), std::move(parametros));
    co_return co_await asio::co_spawn(otro.contexto, std::move(tarea), asio::use_awaitable);
}

// Every transaction in flight on t fails with `error`, and the connection is given up.
void PoolBd::romper(Tuberia& t, std::exception_ptr error) {
    if (!error) {
        error = std::make_exception_ptr(
            ErrorBd(std::string(sqlstate::conexionPerdida), "The database connection was lost"));
    }
    for (auto& v : t.enVuelo) {
        if (v.espera) {
            v.espera->error = error;
            v.espera->lista = true;
            v.espera->senal.cancel();
        }
    }
    t.enVuelo.clear();
    t.leyendo = false;
    ++t.generacion;
    t.soltar();
    t.conexion.cerrar();
}

// Sending may have read an answer off the socket (see ConexionBd::hayRespuesta): the reader, waiting for
// the socket, is woken to look.
void PoolBd::despertar(Tuberia& t) {
    if (t.leyendo && t.descriptor && t.conexion.hayRespuesta()) {
        t.descriptor->cancel();
    }
}

asio::awaitable<void> PoolBd::conducir(Tuberia& t, unsigned generacion) {
    try {
        while (t.generacion == generacion && !t.enVuelo.empty()) {
            auto& v = t.enVuelo.front();
            bool completa = t.conexion.recibir(v.respuesta);
            while (!completa) {
                if (!legible(t.descriptor->native_handle())) {
                    // Cancelled only by despertar() or romper(); a broken socket shows in recibir().
                    [[maybe_unused]] auto [ec] = co_await t.descriptor->async_wait(
                        asio::posix::stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
                    if (t.generacion != generacion) {
                        co_return;
                    }
                }
                completa = t.conexion.recibir(v.respuesta);
            }
            if (v.espera) {
                v.espera->respuesta = std::move(v.respuesta);
                v.espera->lista = true;
                v.espera->senal.cancel();
            }
            t.enVuelo.pop_front();
        }
        if (t.generacion == generacion) {
            t.leyendo = false;
        }
    } catch (...) {
        if (t.generacion == generacion) {
            romper(t, std::current_exception());
        }
    }
}

asio::awaitable<ResultadoBd> PoolBd::leerEn(Carril& carril, ContextoBd ctx, std::string sql,
                                            Parametros parametros) {
    // A free turn is taken at once; only a request that finds none suspends for one.
    Tuberia* t = nullptr;
    carril.turnos.try_receive([&t](boost::system::error_code, Tuberia* libre) { t = libre; });
    if (!t) {
        t = co_await carril.turnos.async_receive(asio::use_awaitable);
    }
    struct Devolucion {
        Carril& carril;
        Tuberia* t;
        ~Devolucion() { carril.turnos.try_send(boost::system::error_code{}, t); }
    } devolucion{carril, t};

    auto respuesta = co_await idaYVuelta(carril, *t, ctx, sql, parametros);
    if (ConexionBd::planCaducado(respuesta)) {
        // Nothing ran: the statement is prepared afresh and the transaction sent once more.
        t->conexion.olvidar(sql);
        respuesta = co_await idaYVuelta(carril, *t, ctx, sql, parametros);
    }
    co_return ConexionBd::resultado(std::move(respuesta));
}

asio::awaitable<ConexionBd::Respuesta> PoolBd::idaYVuelta(Carril& carril, Tuberia& t, const ContextoBd& ctx,
                                                          const std::string& sql,
                                                          const Parametros& parametros) {
    Espera espera(co_await asio::this_coro::executor);
    ConexionBd::Respuesta enviada;
    try {
        if (t.descriptor && t.conexion.despedida()) {
            romper(t, nullptr);
        }
        const int socket = t.conexion.abrirTuberia();
        if (!t.descriptor) {
            t.descriptor.emplace(carril.contexto, socket);
        }
        enviada = t.conexion.enviar(ctx, sql, parametros);
    } catch (...) {
        if (t.descriptor) {
            romper(t, std::current_exception());
        } else {
            t.conexion.cerrar();
        }
        throw;
    }
    t.enVuelo.push_back({&espera, std::move(enviada)});
    // If this coroutine goes before its answer comes (shutdown), the answer is still read, and dropped.
    struct Abandono {
        Tuberia& t;
        Espera& espera;
        ~Abandono() {
            if (!espera.lista) {
                for (auto& v : t.enVuelo) {
                    if (v.espera == &espera) {
                        v.espera = nullptr;
                    }
                }
            }
        }
    } abandono{t, espera};
    const unsigned generacion = t.generacion;
    try {
        for (;;) {
            const bool escrito = t.conexion.vaciar();
            despertar(t);
            if (escrito) {
                break;
            }
            // Cancelled by despertar() (then this tries again) or by romper() (then this transaction has
            // failed with the rest).
            [[maybe_unused]] auto [ec] = co_await t.descriptor->async_wait(
                asio::posix::stream_descriptor::wait_write, asio::as_tuple(asio::use_awaitable));
            if (t.generacion != generacion) {
                break;
            }
        }
    } catch (...) {
        if (t.generacion == generacion) {
            romper(t, std::current_exception());
        }
    }
    if (!t.leyendo && t.generacion == generacion) {
        t.leyendo = true;
        auto lector = conducir(t, generacion);
        asio::co_spawn(carril.contexto, std::move(lector), asio::detached);
    }
    if (!espera.lista) {
        // Cancelled once the answer is in.
        [[maybe_unused]] auto [ec] = co_await espera.senal.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    if (espera.error) {
        std::rethrow_exception(espera.error);
    }
    co_return std::move(espera.respuesta);
}

asio::awaitable<Tabla> PoolBd::ejecutar(ContextoBd ctx, std::string sql, Parametros parametros) {
    const ResultadoBd r = co_await leer(std::move(ctx), std::move(sql), std::move(parametros));
    co_return r.tabla();
}

} // namespace gateway
