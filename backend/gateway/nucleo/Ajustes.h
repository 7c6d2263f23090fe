#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

// The gateway's settings: PELMARO_* environment variables, over KEY=VALUE lines of the file named by
// PELMARO_CONFIG. Services read their own keys through valor().
class Ajustes {
public:
    // Reads the environment (and the file); throws std::runtime_error naming a missing or bad setting.
    static Ajustes cargar();
    // Builds from given pairs; the same checks as cargar().
    static Ajustes desde(std::map<std::string, std::string> valores);

    std::optional<std::string> valor(std::string_view clave) const;
    std::string valor(std::string_view clave, std::string_view porDefecto) const;

    std::string host;
    unsigned short puerto = 54321;
    std::string bd;
    std::string jwtSecreto;
    std::string clavePublica;
    std::size_t conexionesBd = 8;

private:
    std::map<std::string, std::string, std::less<>> valores_;
};

} // namespace gateway
