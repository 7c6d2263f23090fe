#pragma once

#include "ClavesJwks.h"

#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gateway {
class Ajustes;
}

namespace gateway::auth {

// One outside OpenID Connect provider (google, apple) as the settings PELMARO_<NAME>_* describe it.
// Its JWKS is fetched on first use, kept for an hour, and fetched again for a key id it does not hold.
class ProveedorOidc {
public:
    struct Config {
        std::string nombre;
        std::string emisor;
        std::vector<std::string> clientes; // the first one is used for the web flow
        std::string secreto;
        std::string urlAutorizar;
        std::string urlToken;
        std::string urlJwks;
        std::string alcances; // always asked for in the web flow
    };

    struct Identidad {
        std::string sub;
        std::optional<std::string> correo; // lower-case
        bool correoVerificado = false;
        boost::json::object datos; // identity_data, also the new account's user metadata
    };

    struct Resultado {
        std::optional<Identidad> identidad;
        std::string error; // English, safe to show
    };

    // nullopt when the provider has no client id configured (it is then disabled).
    static std::optional<Config> configurar(const std::string& nombre, const Ajustes& ajustes);

    explicit ProveedorOidc(Config config);

    const Config& config() const { return config_; }
    bool webDisponible() const { return !config_.urlAutorizar.empty() && !config_.urlToken.empty(); }

    // The provider's sign-in page for our callback, our state and nonce, the caller's extra scopes and the
    // few pass-through parameters we allow (prompt, login_hint, hd).
    std::string urlAutorizacion(const std::string& callback, std::string_view estado, std::string_view nonce,
                                std::string_view alcancesExtra,
                                const std::vector<std::pair<std::string, std::string>>& extra) const;

    // Blocking (network): verifies an identity token against the JWKS. `nonce` is the exact claim required.
    Resultado verificar(std::string_view idToken, const std::optional<std::string>& nonce,
                        std::int64_t ahora);

    // Blocking (network): exchanges the callback's code for tokens and verifies the identity token.
    Resultado canjear(const std::string& codigo, const std::string& callback, const std::string& nonce,
                      std::int64_t ahora);

    // The identity a verified token describes.
    static Identidad identidadDe(const boost::json::object& claims);
    // Some providers post the person's name beside the code, on the first sign-in only, as
    // {"name":{"firstName","lastName"}}; it fills the name the token lacks.
    static void anotarNombre(Identidad& identidad, std::string_view usuarioPublicado);

private:
    std::optional<ClavesJwks> claves(std::string_view kid);

    Config config_;
    std::mutex cerrojo_;
    std::optional<ClavesJwks> claves_;
    std::chrono::steady_clock::time_point obtenidas_;
};

} // namespace gateway::auth
