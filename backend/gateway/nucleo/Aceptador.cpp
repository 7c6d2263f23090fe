#include "nucleo/Aceptador.h"

#include "nucleo/Bitacora.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace gateway {

namespace asio = boost::asio;
using asio::ip::tcp;

Aceptador::Aceptador(asio::io_context& io, const std::string& host, unsigned short puerto,
                     const Enrutador& enrutador, const Autenticador& autenticador, LimitesHttp limites)
    : io_(io), aceptor_(io), enrutador_(enrutador), autenticador_(autenticador), limites_(limites) {
    boost::system::error_code ec;
    auto direccion = asio::ip::make_address(host, ec);
    if (ec) {
        // A name such as "localhost": its first address.
        tcp::resolver resolver(io);
        direccion = resolver.resolve(host, std::to_string(puerto)).begin()->endpoint().address();
    }
    const tcp::endpoint punto(direccion, puerto);
    aceptor_.open(punto.protocol());
    aceptor_.set_option(asio::socket_base::reuse_address(true));
    aceptor_.bind(punto);
    aceptor_.listen(asio::socket_base::max_listen_connections);
}

unsigned short Aceptador::puerto() const {
    return aceptor_.local_endpoint().port();
}

void Aceptador::repartirEntre(std::vector<asio::io_context*> contextos) {
    contextos_ = std::move(contextos);
}

void Aceptador::iniciar() {
    asio::co_spawn(aceptor_.get_executor(), aceptar(), asio::detached);
}

asio::awaitable<void> Aceptador::aceptar() {
    for (;;) {
        // A context run by one thread of its own needs no strand: that thread already runs a session's
        // handlers one at a time. The listening context may be run by several threads.
        const asio::any_io_executor destino =
            contextos_.empty()
                ? asio::any_io_executor(asio::make_strand(io_))
                : asio::any_io_executor(contextos_[siguiente_++ % contextos_.size()]->get_executor());
        auto [ec, socket] = co_await aceptor_.async_accept(destino, asio::as_tuple(asio::use_awaitable));
        if (ec == asio::error::operation_aborted) {
            co_return;
        }
        if (ec) {
            // Out of descriptors and the like: keep accepting once the pressure passes.
            Bitacora::error("accept failed: " + ec.message());
            asio::steady_timer pausa(io_, std::chrono::milliseconds(100));
            co_await pausa.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        // Replies and change events are whole messages written at once: Nagle's algorithm would only hold
        // a small one back behind an unacknowledged one.
        boost::system::error_code sinRetraso;
        socket.set_option(asio::ip::tcp::no_delay(true), sinRetraso);
        auto ejecutor = socket.get_executor();
        asio::co_spawn(ejecutor, SesionHttp::atender(std::move(socket), enrutador_, autenticador_, limites_),
                       [](std::exception_ptr e) {
                           if (!e) {
                               return;
                           }
                           try {
                               std::rethrow_exception(e);
                           } catch (const std::exception& x) {
                               Bitacora::error(std::string("connection ended by an error: ") + x.what());
                           }
                       });
    }
}

} // namespace gateway
