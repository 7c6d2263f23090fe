#include "nucleo/Http.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace gateway {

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
    o["details"] = detalles.empty() ? boost::json::value(nullptr) : boost::json::value(detalles);
    o["hint"] = pista.empty() ? boost::json::value(nullptr) : boost::json::value(pista);
    return respuestaJson(estado, o);
}

std::string_view cabecera(const Solicitud& s, std::string_view nombre) {
    auto it = s.find(nombre);
    return it == s.end() ? std::string_view{} : std::string_view(it->value().data(), it->value().size());
}

} // namespace gateway
