#include "nucleo/SesionHttp.h"

#include "nucleo/Bitacora.h"
#include "nucleo/ErrorBd.h"
#include "nucleo/Url.h"

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <memory>
#include <vector>

namespace gateway {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

constexpr auto conTupla = asio::as_tuple(asio::use_awaitable);

void cabecerasComunes(Respuesta& r) {
    r.set(http::field::access_control_allow_origin, "*");
    r.set(http::field::access_control_expose_headers, "Content-Range, Content-Location, Location");
}

Respuesta preflight(const Solicitud& s) {
    Respuesta r{http::status::no_content, s.version()};
    auto pedidas = cabecera(s, "access-control-request-headers");
    r.set(http::field::access_control_allow_methods, "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    r.set(http::field::access_control_allow_headers,
          pedidas.empty()
              ? std::string_view("authorization, apikey, content-type, prefer, accept, x-client-info, "
                                 "x-upsert, cache-control, range, accept-profile, content-profile")
              : pedidas);
    r.set(http::field::access_control_max_age, "86400");
    return r;
}

// After refusing a request whose body is still arriving, read and drop what the client sends for a
// while before closing, so that it reads the answer instead of a reset.
asio::awaitable<void> descartarEntrada(beast::tcp_stream& stream, std::chrono::seconds espera) {
    beast::error_code ec;
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    std::array<char, 16 * 1024> basura;
    std::size_t total = 0;
    constexpr std::size_t maximo = 64 * 1024 * 1024;
    while (total < maximo) {
        stream.expires_after(espera);
        auto [e, n] = co_await stream.async_read_some(asio::buffer(basura), conTupla);
        if (e) {
            break;
        }
        total += n;
    }
    stream.socket().close(ec);
}

// The time a request may take to arrive. When it runs out the pending read is cancelled but the socket
// stays open, so a slow client can still be told why (the stream's own time-out, kept as a backstop,
// closes the socket at once).
class Plazo {
public:
    explicit Plazo(beast::tcp_stream& stream) : stream_(stream), reloj_(stream.get_executor()) {}

    void armar(std::chrono::seconds duracion) {
        vencido_ = std::make_shared<bool>(false);
        reloj_.expires_after(duracion);
        reloj_.async_wait([&stream = stream_, vencido = vencido_](const beast::error_code& ec) {
            if (!ec) {
                *vencido = true;
                beast::error_code ignorado;
                stream.socket().cancel(ignorado);
            }
        });
        stream_.expires_after(duracion * 2);
    }

    void desarmar() { reloj_.cancel(); }
    bool vencido() const { return vencido_ && *vencido_; }

private:
    beast::tcp_stream& stream_;
    asio::steady_timer reloj_;
    std::shared_ptr<bool> vencido_;
};

// The header, then the body in pieces. Each piece gets the whole time-out to leave, so a slow reader of a
// large body keeps its download while it keeps reading, and one that stalls is dropped. False when the
// connection can no longer be used.
asio::awaitable<bool> escribirPorPartes(beast::tcp_stream& stream, Respuesta& respuesta,
                                        CuerpoPorPartes& cuerpo, bool soloCabecera,
                                        std::chrono::seconds espera) {
    http::response<http::empty_body> inicio{std::move(respuesta.base())};
    inicio.content_length(cuerpo.largo());
    http::response_serializer<http::empty_body> serializador{inicio};
    stream.expires_after(espera);
    auto [ec, n] = co_await http::async_write_header(stream, serializador, conTupla);
    if (ec || soloCabecera) {
        co_return !ec;
    }
    std::string trozo;
    for (std::uint64_t quedan = cuerpo.largo(); quedan > 0;) {
        if (!cuerpo.siguiente(trozo) || trozo.empty() || trozo.size() > quedan) {
            // The length is already promised: closing is the only honest end.
            Bitacora::error("a body sent in pieces could not be given to its end");
            co_return false;
        }
        quedan -= trozo.size();
        stream.expires_after(espera);
        auto [ew, nw] = co_await asio::async_write(stream, asio::buffer(trozo), conTupla);
        if (ew) {
            co_return false;
        }
    }
    co_return true;
}

Respuesta tiempoAgotado() {
    return respuestaError(http::status::request_timeout, "408", "The request took too long to arrive");
}

} // namespace

asio::awaitable<Respuesta> SesionHttp::responder(Solicitud& solicitud, const Ruta* ruta,
                                                 const Autenticador& autenticador,
                                                 std::unique_ptr<CuerpoPorPartes>* porPartes,
                                                 std::string cliente) {
    if (solicitud.method() == http::verb::options) {
        co_return preflight(solicitud);
    }
    if (!ruta) {
        co_return respuestaError(http::status::not_found, "404", "Not found");
    }
    if (ruta->opciones.exigeClave && !autenticador.claveValida(solicitud)) {
        co_return respuestaError(http::status::unauthorized, "401", "No API key found in request", {},
                                 "Send the publishable key in the apikey header.");
    }
    Identidad identidad;
    if (ruta->opciones.autenticar) {
        auto resultado = autenticador.identificar(solicitud);
        if (auto* r = std::get_if<Respuesta>(&resultado)) {
            co_return std::move(*r);
        }
        identidad = std::move(std::get<Identidad>(resultado));
    }
    const auto [camino, consulta] = dividirDestino(solicitud.target());
    Peticion p{solicitud, camino.substr(ruta->prefijo.size()), consulta, std::move(identidad)};
    p.cliente = std::move(cliente);
    try {
        Respuesta r = co_await ruta->http(p);
        if (porPartes) {
            *porPartes = std::move(p.porPartes);
        }
        co_return r;
    } catch (const ErrorBd& e) {
        co_return e.respuesta(p.identidad.conToken);
    } catch (const std::exception& e) {
        Bitacora::error(std::string("request failed: ") + e.what());
    }
    co_return respuestaError(http::status::internal_server_error, "500", "Internal error");
}

asio::awaitable<void> SesionHttp::atender(asio::ip::tcp::socket socket, const Enrutador& enrutador,
                                          const Autenticador& autenticador, LimitesHttp limites) {
    boost::system::error_code sinPar;
    const auto par = socket.remote_endpoint(sinPar);
    const std::string cliente = sinPar ? std::string() : par.address().to_string();
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    Plazo plazo(stream);
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limites.cabeceras));
        // No limit while the header is read (the parser would check Content-Length against it then);
        // the route's own limit is set once the route is known.
        parser.body_limit(boost::none);
        plazo.armar(limites.lectura);
        auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, conTupla);
        plazo.desarmar();
        std::optional<Respuesta> rechazo;
        bool drenar = true;
        const Ruta* ruta = nullptr;
        bool esWs = false;
        if (ec == http::error::header_limit) {
            rechazo = respuestaError(http::status::request_header_fields_too_large, "431",
                                     "Request headers too large");
        } else if (ec && plazo.vencido()) {
            // An idle keep-alive connection just closes; a header that stopped half-way is answered.
            if (!parser.got_some()) {
                break;
            }
            rechazo = tiempoAgotado();
            drenar = false;
        } else if (ec) {
            // Closed, timed out or not HTTP: nothing sensible to answer on this connection.
            if (ec != http::error::end_of_stream && ec != beast::error::timeout && ec != asio::error::eof &&
                ec != asio::error::connection_reset && ec != asio::error::operation_aborted) {
                rechazo = respuestaError(http::status::bad_request, "400", "Malformed HTTP request");
            } else {
                break;
            }
        } else {
            esWs = beast::websocket::is_upgrade(parser.get());
            ruta = enrutador.buscar(dividirDestino(parser.get().target()).first, esWs);
            const auto limite = ruta ? ruta->opciones.limiteCuerpo : OpcionesRuta{}.limiteCuerpo;
            parser.body_limit(limite);
            // The parser checked Content-Length against the limit in force while it read the header.
            if (parser.content_length() && *parser.content_length() > limite) {
                rechazo = respuestaError(http::status::payload_too_large, "413", "Request body too large");
            }
        }
        // A request without a body is whole once its header is in.
        if (!rechazo && !ec && !parser.is_done()) {
            if (cabecera(parser.get(), "expect") == "100-continue") {
                http::response<http::empty_body> continuar{http::status::continue_, 11};
                co_await http::async_write(stream, continuar, conTupla);
            }
            plazo.armar(limites.lectura);
            auto [ec2, n2] = co_await http::async_read(stream, buffer, parser, conTupla);
            plazo.desarmar();
            if (ec2 == http::error::body_limit) {
                rechazo = respuestaError(http::status::payload_too_large, "413", "Request body too large");
            } else if (ec2 && plazo.vencido()) {
                rechazo = tiempoAgotado();
                drenar = false;
            } else if (ec2 == beast::error::timeout) {
                break; // the stream closed the socket
            } else if (ec2) {
                rechazo = respuestaError(http::status::bad_request, "400", "Malformed HTTP request");
            }
        }
        if (rechazo) {
            // The stream is out of step after a refused read: answer and close.
            cabecerasComunes(*rechazo);
            rechazo->keep_alive(false);
            rechazo->prepare_payload();
            stream.expires_after(limites.lectura);
            auto [ecw, nw] = co_await http::async_write(stream, *rechazo, conTupla);
            if (!ecw && drenar) {
                co_await descartarEntrada(stream, limites.lectura);
            }
            co_return;
        }
        Solicitud solicitud = parser.release();
        if (esWs && ruta) {
            if (ruta->opciones.exigeClave && !autenticador.claveValida(solicitud)) {
                Respuesta r =
                    respuestaError(http::status::unauthorized, "401", "No API key found in request");
                cabecerasComunes(r);
                r.keep_alive(false);
                r.prepare_payload();
                co_await http::async_write(stream, r, conTupla);
                break;
            }
            stream.expires_never();
            // docs/corrutinas.md, rule 2: no temporaries inside a co_await expression.
            auto tarea = ruta->ws(std::move(stream), std::move(solicitud), Identidad{});
            co_await std::move(tarea);
            co_return;
        }
        stream.expires_never();
        std::unique_ptr<CuerpoPorPartes> porPartes;
        Respuesta respuesta = co_await responder(solicitud, ruta, autenticador, &porPartes, cliente);
        cabecerasComunes(respuesta);
        respuesta.version(solicitud.version());
        respuesta.keep_alive(solicitud.keep_alive());
        if (porPartes) {
            const bool seguir = respuesta.keep_alive();
            if (!co_await escribirPorPartes(stream, respuesta, *porPartes,
                                            solicitud.method() == http::verb::head, limites.lectura) ||
                !seguir) {
                break;
            }
            continue;
        }
        respuesta.prepare_payload();
        if (solicitud.method() == http::verb::head) {
            respuesta.body().clear();
        }
        stream.expires_after(limites.lectura);
        auto [ec3, n3] = co_await http::async_write(stream, respuesta, conTupla);
        if (ec3 || !respuesta.keep_alive()) {
            break;
        }
    }
    beast::error_code ignorado;
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignorado);
}

} // namespace gateway
