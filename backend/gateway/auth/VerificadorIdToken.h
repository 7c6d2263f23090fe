#pragma once

#include "ClavesJwks.h"

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gateway::auth {

// What a provider's identity token must show to be accepted.
struct ExpectativaIdToken {
    std::string emisor;
    std::vector<std::string> audiencias; // the client ids of ours the provider may have issued it to
    // The exact `nonce` claim required; nullopt requires a token without one.
    std::optional<std::string> nonce;
    std::int64_t ahora = 0; // seconds since the epoch
};

// OpenID Connect identity tokens signed with RS256 or ES256 by a key of the provider's JWKS.
class VerificadorIdToken {
public:
    enum class Fallo { Formato, Algoritmo, ClaveDesconocida, Firma, Emisor, Audiencia, Caducado, Nonce };

    // The `kid` of the token's header (empty when it names none); nullopt for a malformed token.
    static std::optional<std::string> kid(std::string_view token);

    static std::variant<boost::json::object, Fallo>
    verificar(std::string_view token, const ClavesJwks& claves, const ExpectativaIdToken& esperado);

    // The reason in English words, for the error message of a refused token.
    static std::string_view describir(Fallo fallo);
};

} // namespace gateway::auth
