#pragma once

#include <boost/beast/core/file.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace gateway {

namespace http = boost::beast::http;

using Solicitud = http::request<http::string_body>;
using Respuesta = http::response<http::string_body>;

// A body sent in pieces after the response's header, which states its length: a file, so that memory stays
// bounded whatever its size, or the rows of a large read, so that its first rows leave while the rest are
// still being written.
class CuerpoPorPartes {
public:
    virtual ~CuerpoPorPartes() = default;
    virtual std::uint64_t largo() const = 0;
    // The next piece, in place of what `trozo` held; false when the body cannot be given to its end.
    virtual bool siguiente(std::string& trozo) = 0;
};

// An open file, read in pieces of bounded size.
class CuerpoArchivo final : public CuerpoPorPartes {
public:
    boost::beast::file archivo;
    std::uint64_t tamano = 0;

    std::uint64_t largo() const override { return tamano; }
    bool siguiente(std::string& trozo) override;

private:
    std::uint64_t leidos_ = 0;
};

// A response with a JSON body (already serialised text).
Respuesta respuestaJson(http::status estado, std::string cuerpo,
                        std::string_view tipo = "application/json; charset=utf-8");
Respuesta respuestaJson(http::status estado, const boost::json::object& cuerpo);

// The error shape of the table interface: {"code","message","details","hint"}.
Respuesta respuestaError(http::status estado, std::string_view codigo, std::string_view mensaje,
                         std::string_view detalles = {}, std::string_view pista = {});

// A header's value, or empty when absent.
std::string_view cabecera(const Solicitud& s, std::string_view nombre);
// The request's headers as request.headers: a JSON object by lower-case name, repeated ones joined by ", ".
// Credentials stay out (the claims say who asks), and so does a header that is not printable ASCII.
std::string cabecerasJson(const Solicitud& s);

} // namespace gateway
