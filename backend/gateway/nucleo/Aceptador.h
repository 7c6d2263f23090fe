#pragma once

#include "nucleo/SesionHttp.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <vector>

namespace gateway {

// Accepts connections and starts one session per connection, on its context's one thread or on a strand
// of its own.
class Aceptador {
public:
    Aceptador(boost::asio::io_context& io, const std::string& host, unsigned short puerto,
              const Enrutador& enrutador, const Autenticador& autenticador, LimitesHttp limites = {});

    // Spreads the accepted connections over these contexts in turn (each run by one thread), so that a
    // connection's work, its database waits included, stays on one thread. Without it: the listening one.
    void repartirEntre(std::vector<boost::asio::io_context*> contextos);
    void iniciar();
    unsigned short puerto() const;

private:
    boost::asio::awaitable<void> aceptar();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor aceptor_;
    const Enrutador& enrutador_;
    const Autenticador& autenticador_;
    LimitesHttp limites_;
    std::vector<boost::asio::io_context*> contextos_;
    std::size_t siguiente_ = 0;
};

} // namespace gateway
