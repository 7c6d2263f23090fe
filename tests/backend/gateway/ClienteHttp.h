#pragma once

// A blocking HTTP/1.1 client over a raw socket, so tests can send exactly the bytes they mean.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <string>

namespace prueba {

namespace asio = boost::asio;
namespace http = boost::beast::http;

class ClienteHttp {
public:
    ClienteHttp(const std::string& host, unsigned short puerto) : socket_(io_) {
        socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address(host), puerto));
    }

    void enviar(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes.data(), bytes.size())); }

    // The next response; `cabeza` for the answer to a HEAD request (a length but no body).
    http::response<http::string_body> leer(bool cabeza = false) {
        http::response_parser<http::string_body> p;
        p.body_limit(64 * 1024 * 1024);
        p.skip(cabeza);
        http::read(socket_, buffer_, p);
        return p.release();
    }

    http::response<http::string_body> pedir(std::string_view bytes, bool cabeza = false) {
        enviar(bytes);
        return leer(cabeza);
    }

    // True when the server closed the connection (reading gives end of stream or a reset).
    bool cerrada() {
        char c;
        boost::system::error_code ec;
        socket_.read_some(asio::buffer(&c, 1), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
};

} // namespace prueba
