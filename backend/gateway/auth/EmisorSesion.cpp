/*
 * Builds the sign-in answer from an opened session: emitir fills the JWT claims, signs them with
 * the secret and puts the token beside the refresh token and the user.
 */
#include "EmisorSesion.h"

#include "nucleo/Jwt.h"

namespace gateway::auth {

EmisorSesion::EmisorSesion(std::string secreto, std::string emisor, std::int64_t duracion)
    : secreto_(std::move(secreto)), emisor_(std::move(emisor)), duracion_(duracion) {}

// Each at() throws when its key is missing, so the session must be complete. The signed claims and
// the outer answer add duracion_ to the same ahora, in seconds, so they agree: with ahora 1000 and
// a duration of 3600, exp and expires_at are both 4600.
boost::json::object EmisorSesion::emitir(const boost::json::object& sesion, std::int64_t ahora) const {
    const auto& usuario = sesion.at("usuario").as_object();
    boost::json::object claims{
        {"aud", "authenticated"},
        {"exp", ahora + duracion_},
        {"iat", ahora},
        {"iss", emisor_},
        {"sub", usuario.at("id")},
        {"email", usuario.at("email")},
        {"phone", ""},
        {"app_metadata", usuario.at("app_metadata")},
        {"user_metadata", usuario.at("user_metadata")},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", sesion.at("amr")},
        {"session_id", sesion.at("sesion_id")},
        {"is_anonymous", false},
    };
    return {
        {"access_token", Jwt::firmar(claims, secreto_)},
        {"token_type", "bearer"},
        {"expires_in", duracion_},
        {"expires_at", ahora + duracion_},
        {"refresh_token", sesion.at("refresh_token")},
        {"user", usuario},
    };
}

} // namespace gateway::auth
