#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <string>

namespace gateway::auth {

// Turns a session opened by the database ({sesion_id, refresh_token, amr, usuario}) into the answer
// clients store: a signed access token, its lifetime, the refresh token and the user.
class EmisorSesion {
public:
    // How long an access token lasts unless a setting says otherwise, in seconds.
    static constexpr std::int64_t duracionPorOmision = 3600;

    EmisorSesion(std::string secreto, std::string emisor, std::int64_t duracion = duracionPorOmision);

    boost::json::object emitir(const boost::json::object& sesion, std::int64_t ahora) const;

private:
    std::string secreto_;
    std::string emisor_;
    std::int64_t duracion_;
};

} // namespace gateway::auth
