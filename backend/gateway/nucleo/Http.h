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

// A body sent from an open file in pieces after the response's header, so that memory stays bounded
// whatever the file's size.
struct CuerpoArchivo {
    boost::beast::file archivo;
    std::uint64_t tamano = 0;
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

} // namespace gateway
