#pragma once

#include "nucleo/Autenticador.h"
#include "nucleo/Enrutador.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <optional>

namespace gateway {

struct LimitesHttp {
    std::size_t cabeceras = 16 * 1024;
    std::chrono::seconds lectura{30};
};

// One keep-alive HTTP connection, run as a coroutine on its socket's executor: read a request (header first,
// so the route can set its body limit), answer it, repeat. An upgrade request hands the connection over.
class SesionHttp {
public:
    static boost::asio::awaitable<void> atender(boost::asio::ip::tcp::socket socket,
                                                const Enrutador& enrutador, const Autenticador& autenticador,
                                                LimitesHttp limites);

    // The answer to one complete request, without a socket (CORS, key, token, route, handler errors).
    // A handler's body in pieces goes to `porPartes` when given; `cliente` is the peer's address.
    static boost::asio::awaitable<Respuesta> responder(Solicitud& solicitud, const Ruta* ruta,
                                                       const Autenticador& autenticador,
                                                       std::unique_ptr<CuerpoPorPartes>* porPartes = nullptr,
                                                       std::string cliente = {});
};

} // namespace gateway
