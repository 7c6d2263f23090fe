#pragma once

// Routes by path prefix. Each service folder (auth, rest, realtime, storage, funciones) exports one
// function in its own registro.h:
//
//     namespace gateway::<folder> { void registrar(Servicios& s); }
//
// which adds its routes with s.enrutador.http("/<base>", handler, options) or
// s.enrutador.webSocket(...). main.cpp calls each service's registrar; a new service adds its folder to
// PELMARO_GATEWAY_SERVICIOS and its call to main.cpp.
// A handler gets the request with its path below the prefix and the caller's identity (already
// checked unless the route asks to authenticate by itself), and returns the response; an ErrorBd it
// throws becomes the JSON error of its SQLSTATE, anything else a logged 500.

#include "nucleo/Http.h"
#include "nucleo/Identidad.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

struct Peticion {
    Solicitud& http;
    std::string_view ruta;     // the path below the route's prefix, still percent-encoded ("" or "/…")
    std::string_view consulta; // the query string without '?'
    Identidad identidad;
    // Set by a handler that answers with a body in pieces (a file, a large read): the session sends it
    // after the returned header, whose own body is ignored.
    std::unique_ptr<CuerpoPorPartes> porPartes{};
    std::string cliente{}; // the peer's address, for limits per client
};

using ManejadorHttp = std::function<boost::asio::awaitable<Respuesta>(Peticion&)>;
// Takes over the connection of an upgrade request; runs on the connection's executor.
using ManejadorWs =
    std::function<boost::asio::awaitable<void>(boost::beast::tcp_stream, Solicitud, Identidad)>;

struct OpcionesRuta {
    std::size_t limiteCuerpo = 8 * 1024 * 1024;
    bool exigeClave = true; // the publishable key as `apikey` header or query parameter
    bool autenticar = true; // a bad Authorization token is refused before the handler runs
};

struct Ruta {
    std::string prefijo;
    ManejadorHttp http;
    ManejadorWs ws;
    OpcionesRuta opciones;
};

class Enrutador {
public:
    void http(std::string prefijo, ManejadorHttp manejador, OpcionesRuta opciones = {});
    void webSocket(std::string prefijo, ManejadorWs manejador, OpcionesRuta opciones = {});

    // The route with the longest prefix that ends at a segment boundary of `ruta`.
    const Ruta* buscar(std::string_view ruta, bool esWebSocket) const;

private:
    std::vector<Ruta> rutas_;
};

} // namespace gateway
