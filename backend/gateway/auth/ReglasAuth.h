#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway::auth {

// Input rules of the sign-in service, free of I/O.
class ReglasAuth {
public:
    static constexpr std::size_t largoMinimoClave = 6;
    // bcrypt reads no further, and stops at a NUL.
    static constexpr std::size_t largoMaximoClave = 72;

    // A plausible mailbox address: one '@', a dotted domain of letters, digits and hyphens.
    static bool correoValido(std::string_view correo);
    static std::string minusculas(std::string_view texto);
    // Counted in characters, not bytes.
    static bool claveSuficiente(std::string_view clave);
    // Why a new password cannot be stored as given (a NUL byte, more than 72 bytes), or nothing.
    static std::optional<std::string> claveInadmisible(std::string_view clave);

    // The redirect target when it is on the allow-list (exactly, or below an entry at a '/', '?' or '#'),
    // else the site URL.
    static std::string destinoPermitido(std::string_view pedido, const std::vector<std::string>& permitidos,
                                        const std::string& sitio);
    // Appends one query parameter, before any '#fragment'.
    static std::string conParametro(std::string url, std::string_view nombre, std::string_view valor);

    // Splits a comma-separated setting, trimming blanks and dropping empty items.
    static std::vector<std::string> lista(std::string_view texto);
    static std::string codificarComponente(std::string_view texto);
    // The SHA-256 of a text as lower-case hex.
    static std::string sha256Hex(std::string_view texto);
};

} // namespace gateway::auth
