#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace gateway::funciones {

// One blocking call of the model's Messages API over libcurl. Run it off the gateway's threads.
class ClienteModelo {
public:
    enum class Falla { Ninguna, Red, Tiempo, UrlNoPermitida };

    struct Resultado {
        Falla falla = Falla::Ninguna;
        long estado = 0;
        std::string cuerpo;
    };

    // `base` is PELMARO_MODELO_URL: https anywhere, plain http only to a loopback host.
    ClienteModelo(std::string base, std::chrono::seconds espera);

    Resultado mensajes(std::string_view clave, const std::string& cuerpo) const;

    // Whether a base URL may be called at all.
    static bool urlPermitida(std::string_view base);

private:
    std::string base_;
    std::chrono::seconds espera_;
};

} // namespace gateway::funciones
