/*
 * Builds JSON and error answers, reads request headers and hands out an open file piece by piece.
 * The error builder fills an object and passes through both JSON builders, which set the status,
 * type and body but no length, so the sender must still prepare the payload. The file body keeps
 * its own read count, so one object serves one pass.
 */
#include "nucleo/Http.h"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace gateway {

bool CuerpoArchivo::siguiente(std::string& trozo) {
    constexpr std::uint64_t trozoMaximo = 128 * 1024;
    // The last piece asks only for what is left: a 300 KiB file gives 128, 128 and 44 KiB.
    trozo.resize(static_cast<std::size_t>(std::min(trozoMaximo, tamano - leidos_)));
    boost::beast::error_code ec;
    const std::size_t n = archivo.read(trozo.data(), trozo.size(), ec);
    // A read may return less than asked; trimming keeps stale bytes out of the piece.
    trozo.resize(n);
    leidos_ += n;
    return !ec;
}

Respuesta respuestaJson(http::status estado, std::string cuerpo, std::string_view tipo) {
    Respuesta r{estado, 11};
    r.set(http::field::content_type, tipo);
    r.body() = std::move(cuerpo);
    return r;
}

Respuesta respuestaJson(http::status estado, const boost::json::object& cuerpo) {
    return respuestaJson(estado, boost::json::serialize(cuerpo));
}

Respuesta respuestaError(http::status estado, std::string_view codigo, std::string_view mensaje,
                         std::string_view detalles, std::string_view pista) {
    boost::json::object o;
    o["code"] = codigo;
    o["message"] = mensaje;
    // An absent detail or hint is sent as JSON null, so all four keys are present.
    o["details"] = detalles.empty() ? boost::json::value(nullptr) : boost::json::value(detalles);
    o["hint"] = pista.empty() ? boost::json::value(nullptr) : boost::json::value(pista);
    return respuestaJson(estado, o);
}

// The view points into the request and lasts only as long as that field does; of repeated headers
// the first is returned.
std::string_view cabecera(const Solicitud& s, std::string_view nombre) {
    auto it = s.find(nombre);
    return it == s.end() ? std::string_view{} : std::string_view(it->value().data(), it->value().size());
}

std::string cabecerasJson(const Solicitud& s) {
    const auto imprimible = [](std::string_view v) {
        for (const char c : v) {
            // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
            // it is unsigned, they fail the second.
            if ((c < 0x20 || c > 0x7e) && c != '\t') {
                return false;
            }
        }
        return true;
    };
    boost::json::object o;
    for (const auto& campo : s) {
        std::string nombre(campo.name_string());
        for (char& c : nombre) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        const std::string_view valor(campo.value().data(), campo.value().size());
        if (nombre == "authorization" || nombre == "cookie" || !imprimible(nombre) || !imprimible(valor)) {
            continue;
        }
        // Names are already in lower case here, so X-A: 1 and x-a: 2 meet under one key as "1, 2".
        if (auto* previo = o.if_contains(nombre)) {
            std::string junto(previo->as_string());
            junto += ", ";
            junto += valor;
            *previo = junto;
        } else {
            o[nombre] = valor;
        }
    }
    return boost::json::serialize(o);
}

} // namespace gateway
