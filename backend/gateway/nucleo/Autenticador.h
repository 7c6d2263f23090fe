#pragma once

#include "nucleo/Http.h"
#include "nucleo/Identidad.h"

#include <cstdint>
#include <string>
#include <variant>

namespace gateway {

// Request → identity. No Authorization or the publishable key as Bearer → anon; a signed token →
// its role and claims; a token that fails verification → 401, never anon.
class Autenticador {
public:
    Autenticador(std::string jwtSecreto, std::string clavePublica);

    // The publishable key from the `apikey` header, or from `?apikey=` (websockets cannot set headers).
    bool claveValida(const Solicitud& s) const;

    std::variant<Identidad, Respuesta> identificar(const Solicitud& s) const;
    std::variant<Identidad, Respuesta> identificarToken(std::string_view token, std::int64_t ahora) const;

    const std::string& jwtSecreto() const { return jwtSecreto_; }

private:
    std::string jwtSecreto_;
    std::string clavePublica_;
};

} // namespace gateway
