#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace gateway {

// HS256 access tokens. Only HS256 is accepted: a token naming any other algorithm fails.
class Jwt {
public:
    enum class Fallo { Formato, Firma, Caducado, Audiencia };

    static std::string firmar(const boost::json::object& claims, std::string_view secreto);

    // The claims when the signature holds, `exp` lies after `ahora` (seconds since the epoch) and
    // `aud` is or contains "authenticated".
    static std::variant<boost::json::object, Fallo> verificar(std::string_view token,
                                                              std::string_view secreto, std::int64_t ahora);

    static std::string base64Url(std::string_view datos);
    static bool desdeBase64Url(std::string_view texto, std::string& salida);
};

} // namespace gateway
