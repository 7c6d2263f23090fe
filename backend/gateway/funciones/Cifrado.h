#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gateway::funciones {

// AES-256-GCM for the projects' model keys at rest. The key comes from PELMARO_SECRETO_CLAVES; the
// project id is authenticated with each key, so a stored key cannot be moved to another project.
class Cifrado {
public:
    explicit Cifrado(std::string_view secreto);
    ~Cifrado();
    Cifrado(const Cifrado&) = delete;
    Cifrado& operator=(const Cifrado&) = delete;

    struct Sellado {
        std::string datos; // ciphertext followed by the 16-byte tag
        std::string nonce; // 12 random bytes
    };

    Sellado cifrar(std::string_view texto, std::string_view contexto) const;
    // Nothing when the data, nonce or context do not match.
    std::optional<std::string> descifrar(std::string_view datos, std::string_view nonce,
                                         std::string_view contexto) const;

private:
    unsigned char clave_[32];
};

} // namespace gateway::funciones
