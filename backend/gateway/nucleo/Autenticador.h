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
    // A token verified before on this thread is not checked again until it expires.
    std::variant<Identidad, Respuesta> identificarToken(std::string_view token, std::int64_t ahora) const;

    const std::string& jwtSecreto() const { return jwtSecreto_; }

private:
    std::variant<Identidad, Respuesta> verificarToken(std::string_view token, std::int64_t ahora,
                                                      double& vence) const;

    std::string jwtSecreto_;
    std::string clavePublica_;
    // Tells this instance's remembered tokens apart from another's (another secret) on the same thread.
    std::uint64_t instancia_;
};

} // namespace gateway
