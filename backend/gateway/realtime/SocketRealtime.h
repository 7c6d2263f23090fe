#pragma once

#include "nucleo/Http.h"
#include "nucleo/Identidad.h"
#include "realtime/Enlace.h"
#include "realtime/Trama.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace gateway::realtime {

class ServicioRealtime;

// The layer under a socket's WebSocket. While the writer gathers (juntar() … soltar()), the bytes of each
// frame written through it are kept and leave together in one write, instead of one write, one system call
// and one wake-up of the client per frame; otherwise writes go straight through. Whatever the WebSocket
// writes by itself meanwhile (a pong, a close) joins the gathered bytes in its order.
// While it gathers, a frame may also be written synchronously: it only joins the gathered bytes, so it
// neither blocks nor waits for a turn of the I/O thread. Outside a gather there is nothing to write to
// synchronously, and reads are only asynchronous: both fail.
// A frame's body shared by many sockets is not copied: the writer lends it (prestar()), keeps it alive
// until the gather has left, and the write points at it; the rest of each frame (its header, its head and
// tail of a few dozen bytes) is copied. A burst's gathers then need little memory of their own.
class Junta {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;

    explicit Junta(boost::beast::tcp_stream siguiente) : siguiente_(std::move(siguiente)) {}

    executor_type get_executor() { return siguiente_.get_executor(); }
    boost::beast::tcp_stream& next_layer() { return siguiente_; }
    const boost::beast::tcp_stream& next_layer() const { return siguiente_; }

    template <class Buffers, class Manejador> auto async_read_some(const Buffers& b, Manejador&& m) {
        return siguiente_.async_read_some(b, std::forward<Manejador>(m));
    }

    template <class Buffers, class Manejador> auto async_write_some(const Buffers& b, Manejador&& m) {
        if (!juntando_) {
            return siguiente_.async_write_some(b, std::forward<Manejador>(m));
        }
        const std::size_t n = agregar(b);
        return boost::asio::async_initiate<Manejador, void(boost::system::error_code, std::size_t)>(
            [](auto manejador, executor_type ex, std::size_t escritos) {
                boost::asio::post(ex, [manejador = std::move(manejador), escritos]() mutable {
                    std::move(manejador)(boost::system::error_code{}, escritos);
                });
            },
            m, get_executor(), n);
    }

    template <class Buffers> std::size_t write_some(const Buffers& b, boost::system::error_code& ec) {
        if (!juntando_) {
            ec = boost::asio::error::operation_not_supported;
            return 0;
        }
        ec = {};
        return agregar(b);
    }
    template <class Buffers> std::size_t write_some(const Buffers& b) {
        boost::system::error_code ec;
        const auto n = write_some(b, ec);
        if (ec) {
            throw boost::system::system_error(ec);
        }
        return n;
    }
    template <class Buffers> std::size_t read_some(const Buffers&, boost::system::error_code& ec) {
        ec = boost::asio::error::operation_not_supported;
        return 0;
    }
    template <class Buffers> std::size_t read_some(const Buffers& b) {
        boost::system::error_code ec;
        read_some(b, ec);
        throw boost::system::system_error(ec);
    }

    void juntar() { juntando_ = true; }
    // The bytes the next frame may point at instead of copying; they must live until soltar() has ended.
    void prestar(boost::asio::const_buffer prestados) { prestados_ = prestados; }
    // The bytes gathered so far.
    std::size_t juntos() const { return juntos_; }
    // Writes what was gathered, and what gathers while it is written; then writes go straight through again.
    boost::asio::awaitable<boost::system::error_code> soltar();

private:
    // A run of gathered bytes: lent (`prestado`), or copied into `copias_` from `desde`.
    struct Tramo {
        const char* prestado = nullptr;
        std::size_t desde = 0;
        std::size_t largo = 0;
    };

    template <class Buffers> std::size_t agregar(const Buffers& b) {
        std::size_t n = 0;
        for (const auto parte : boost::beast::buffers_range_ref(b)) {
            agregar(static_cast<const char*>(parte.data()), parte.size());
            n += parte.size();
        }
        juntos_ += n;
        return n;
    }
    void agregar(const char* datos, std::size_t largo);

    boost::beast::tcp_stream siguiente_;
    std::vector<Tramo> tramos_;
    std::string copias_;
    std::size_t juntos_ = 0;
    boost::asio::const_buffer prestados_;
    bool juntando_ = false;
};

void teardown(boost::beast::role_type papel, Junta& junta, boost::system::error_code& ec);

template <class Manejador> void async_teardown(boost::beast::role_type papel, Junta& junta, Manejador&& m) {
    using boost::beast::websocket::async_teardown;
    async_teardown(papel, junta.next_layer().socket(), std::forward<Manejador>(m));
}

// One client socket: Phoenix channels over a WebSocket. Reading, writing and timers run on the
// connection's strand; the dispatcher reads the joined channels under `cerrojo_` and hands
// messages over with enviar(), from any thread.
class SocketRealtime : public std::enable_shared_from_this<SocketRealtime> {
public:
    SocketRealtime(ServicioRealtime& servicio, boost::beast::tcp_stream stream, Version version);

    boost::asio::awaitable<void> correr(Solicitud solicitud);

    // An outgoing text frame: its own head and tail around a body that every socket getting the same
    // change shares.
    struct Saliente {
        std::string antes;
        std::shared_ptr<const std::string> cuerpo;
        std::string despues;
    };

    // Queues frames, in order; a socket whose queue is full is closed (a client that stopped reading).
    void enviar(std::vector<Saliente> tramas);

    Version version() const { return version_; }

    // Drops every channel that follows changes with a phx_error: changes may have gone missing, and
    // a client whose channel errs joins it again and loads afresh.
    void descartarCanales();

    // A joined channel as the dispatcher sees it.
    struct Canal {
        std::string topic;
        std::string joinRef;
        // Shared with the dispatcher's snapshots, which copy only the pointer.
        std::shared_ptr<const std::vector<Enlace>> enlaces;
        Identidad identidad;
        std::int64_t expira = 0;         // seconds since the epoch; 0 for no expiry (anon)
        std::set<std::string> proyectos; // projects this channel has been shown rows of
        std::string cargo;               // the person the channel counts against; empty for anon
    };

    // Runs f(canales) under the lock.
    template <class F> void conCanales(F&& f) {
        std::lock_guard l(cerrojo_);
        f(canales_);
    }

private:
    boost::asio::awaitable<void> leer();
    boost::asio::awaitable<void> escribir();
    boost::asio::awaitable<void> vigilar();
    void atender(Trama trama);
    void responder(const Trama& a, boost::json::object respuesta, bool bien = true);
    void unirse(const Trama& t);
    void cambiarToken(const Trama& t);
    // Ends the channels whose token has expired by `t`, as the hosted service does: each hears why (a system
    // error) and then that it is closed, so that its client joins again with a fresh token and loads what
    // it missed, instead of hearing nothing while no change reaches it.
    void cerrarVencidos(std::int64_t t);
    // Drops a joined channel and tells it so, with the reason first.
    void cerrarCanal(const std::string& topic, const std::string& motivo);
    void encolar(std::string texto);
    void encolar(Saliente trama);
    void cortar();

    ServicioRealtime& servicio_;
    boost::beast::websocket::stream<Junta> ws_;
    Version version_;
    std::deque<Saliente> cola_;
    bool escribiendo_ = false;
    bool cerrado_ = false;
    std::chrono::steady_clock::time_point ultimo_;
    // When the writer last made progress (or the queue last started filling): a client is slow only when
    // its queue is full and nothing has gone out for a while, not when a burst outruns a prompt reader.
    std::chrono::steady_clock::time_point avance_;
    bool estancado() const;

    std::mutex cerrojo_;
    std::map<std::string, Canal> canales_;
};

} // namespace gateway::realtime
