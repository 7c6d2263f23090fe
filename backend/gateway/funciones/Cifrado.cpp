/*
 * Seals short texts with AES-256-GCM under a key derived once, in the constructor, from a
 * configured secret. Sealing yields a fresh nonce and the ciphertext with its tag appended;
 * opening needs both, plus the same context string, which is authenticated but not stored in the
 * result. Sealing throws on failure, while opening returns nullopt.
 */
#include "Cifrado.h"

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <stdexcept>

namespace gateway::funciones {

namespace {

constexpr int tamNonce = 12;
constexpr int tamEtiqueta = 16;

using Contexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

Cifrado::Cifrado(std::string_view secreto) {
    if (secreto.size() < 16) {
        throw std::runtime_error("PELMARO_SECRETO_CLAVES must hold at least 16 characters");
    }
    // A fixed label keeps this key apart from any other use of the same secret.
    std::string material = "pelmaro:claves-modelo:";
    material.append(secreto);
    // SHA-256 gives the 32 bytes that AES-256 needs. A different secret or label gives a different
    // key, and texts sealed earlier no longer open.
    SHA256(bytes(material), material.size(), clave_);
    OPENSSL_cleanse(material.data(), material.size());
}

Cifrado::~Cifrado() {
    OPENSSL_cleanse(clave_, sizeof clave_);
}

Cifrado::Sellado Cifrado::cifrar(std::string_view texto, std::string_view contexto) const {
    Sellado s;
    // GCM loses its protection if a nonce repeats under one key, so each call draws a new one.
    s.nonce.resize(tamNonce);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(s.nonce.data()), tamNonce) != 1) {
        throw std::runtime_error("no random bytes");
    }
    Contexto ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    // GCM ciphertext is as long as the text, with the tag behind it: 5 bytes of text give 21, the
    // tag starting at offset 5.
    s.datos.resize(texto.size() + tamEtiqueta);
    auto* salida = reinterpret_cast<unsigned char*>(s.datos.data());
    // The update with a null output feeds in the context as authenticated data; it must come
    // before the text.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, clave_, bytes(s.nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes(contexto), static_cast<int>(contexto.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), salida, &n, bytes(texto), static_cast<int>(texto.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), salida + n, &n) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tamEtiqueta, salida + texto.size()) != 1) {
        throw std::runtime_error("encryption failed");
    }
    return s;
}

std::optional<std::string> Cifrado::descifrar(std::string_view datos, std::string_view nonce,
                                              std::string_view contexto) const {
    // Also keeps the subtraction below from wrapping around; exactly 16 bytes means an empty text.
    if (nonce.size() != tamNonce || datos.size() < tamEtiqueta) {
        return std::nullopt;
    }
    const std::size_t largo = datos.size() - tamEtiqueta;
    std::string texto(largo, '\0');
    auto* salida = reinterpret_cast<unsigned char*>(texto.data());
    // OpenSSL takes the tag through a non-const pointer, hence the copy.
    std::string etiqueta(datos.substr(largo));
    Contexto ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    int fin = 0;
    bool bien =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, clave_, bytes(nonce)) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(contexto), static_cast<int>(contexto.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), salida, &n, bytes(datos), static_cast<int>(largo)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tamEtiqueta, etiqueta.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), salida + n, &fin) == 1;
    if (!bien) {
        // Decryption writes its output before the final call checks the tag, so unauthenticated
        // text is wiped here and not returned.
        OPENSSL_cleanse(texto.data(), texto.size());
        return std::nullopt;
    }
    return texto;
}

} // namespace gateway::funciones
