#pragma once

#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway::auth {

// The public keys of a provider's JWKS document: RSA keys (RS256) and P-256 keys (ES256).
// Keys of other types or curves are skipped, so a provider may publish more than we use.
class ClavesJwks {
public:
    struct Clave {
        std::string kid;
        std::string alg; // "RS256" or "ES256"
        std::shared_ptr<EVP_PKEY> clave;
    };

    // nullopt when the text is not a JWKS document ({"keys":[…]}).
    static std::optional<ClavesJwks> leer(std::string_view json);

    // The key for a token header: by kid when the token names one, else the only key of that algorithm.
    const EVP_PKEY* buscar(std::string_view kid, std::string_view alg) const;
    bool vacia() const { return claves_.empty(); }

private:
    std::vector<Clave> claves_;
};

} // namespace gateway::auth
