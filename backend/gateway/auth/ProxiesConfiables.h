#pragma once

#include "nucleo/Http.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway::auth {

// The reverse proxies whose X-Forwarded-For is believed (PELMARO_PROXIES: addresses or networks such as
// 10.0.0.0/8 or fd00::/8, comma-separated), and the client's address of a request. A request from a
// trusted proxy comes from the right-most forwarded address that is not itself a trusted proxy; any other
// peer is the client, whatever its headers say, since anyone can write the header.
class ProxiesConfiables {
public:
    ProxiesConfiables() = default;
    // Throws std::invalid_argument naming an item that is neither an address nor a network.
    explicit ProxiesConfiables(std::string_view ajuste);

    // `par` is the connection's peer address as text.
    std::string cliente(std::string_view par, const Solicitud& solicitud) const;
    // The same, given the header's values in the order they came.
    std::string cliente(std::string_view par, const std::vector<std::string_view>& reenviados) const;

    bool vacio() const { return redes_.empty(); }

private:
    // An address as bytes (IPv4 in the first four, an IPv4-mapped IPv6 address as IPv4).
    struct Direccion {
        std::array<std::uint8_t, 16> bytes{};
        bool v4 = false;
        std::string texto() const;
    };
    struct Red {
        Direccion base;
        unsigned prefijo = 0;
    };
    static std::optional<Direccion> leer(std::string_view texto);
    bool confiable(const Direccion& d) const;

    std::vector<Red> redes_;
};

} // namespace gateway::auth
