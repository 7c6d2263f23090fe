/*
 * Maps failure codes to the HTTP status, code and text that clients receive. desdeFallo looks a
 * code up in the fixed table, while validacion and claveInadmisible take their text from the
 * caller. respuesta then turns any of these values into the JSON answer, adding OAuth fields,
 * password reasons or a Retry-After header where they apply.
 */
#include "ErrorAuth.h"

#include <array>

namespace gateway::auth {

namespace {

struct Fila {
    std::string_view fallo;
    http::status estado;
    std::string_view mensaje;
};

using S = http::status;

// fallo is both the search key and the error_code sent to the client. The search stops at the
// first match, so a second row with the same code would have no effect.
constexpr std::array tabla{
    Fila{"invalid_credentials", S::bad_request, "Invalid login credentials"},
    Fila{"email_not_confirmed", S::bad_request, "Email not confirmed"},
    Fila{"user_already_exists", S::unprocessable_entity, "User already registered"},
    Fila{"email_exists", S::unprocessable_entity,
         "A user with this email address has already been registered"},
    Fila{"same_password", S::unprocessable_entity, "New password should be different from the old password."},
    Fila{"weak_password", S::unprocessable_entity, "Password should be at least 6 characters."},
    Fila{"email_address_invalid", S::bad_request, "Unable to validate email address: invalid format"},
    Fila{"over_email_send_rate_limit", S::too_many_requests, "Email rate limit exceeded"},
    Fila{"over_request_rate_limit", S::too_many_requests, "Request rate limit reached"},
    Fila{"otp_expired", S::forbidden, "Token has expired or is invalid"},
    Fila{"refresh_token_not_found", S::bad_request, "Invalid Refresh Token: Refresh Token Not Found"},
    Fila{"refresh_token_already_used", S::bad_request, "Invalid Refresh Token: Already Used"},
    Fila{"session_not_found", S::forbidden, "Session from session_id claim in JWT does not exist"},
    Fila{"bad_jwt", S::forbidden, "invalid JWT: unable to parse or verify signature"},
    Fila{"no_authorization", S::unauthorized, "This endpoint requires a valid Bearer token"},
    Fila{"flow_state_not_found", S::not_found, "invalid flow state, no valid flow state found"},
    Fila{"bad_code_verifier", S::bad_request, "code challenge does not match previously saved code verifier"},
    Fila{"provider_disabled", S::bad_request, "Unsupported provider: provider is not enabled"},
    Fila{"unsupported_grant_type", S::bad_request, "unsupported_grant_type"},
    Fila{"email_change_unsupported", S::unprocessable_entity, "Changing the email address is not supported"},
    Fila{"request_timeout", S::gateway_timeout,
         "Processing this request timed out, please retry after a moment."},
};

} // namespace

ErrorAuth ErrorAuth::desdeFallo(std::string_view fallo, long espera) {
    // Handled ahead of the table because its text contains the number of seconds: an espera of 42
    // gives "after 42 seconds." and also a Retry-After of 42. The client sees the code without the
    // "_espera" ending, the same one as for the general mail limit.
    if (fallo == "over_email_send_rate_limit_espera")
        return {S::too_many_requests, "over_email_send_rate_limit",
                "For security purposes, you can only request this after " + std::to_string(espera) +
                    " seconds.",
                espera};
    for (const auto& fila : tabla)
        if (fila.fallo == fallo)
            return {fila.estado, std::string(fila.fallo), std::string(fila.mensaje), espera};
    // The unknown code itself is not passed on to the client, and neither is the wait, so this
    // answer has no Retry-After.
    return {S::internal_server_error, "unexpected_failure", "Unexpected failure, please check server logs"};
}

ErrorAuth ErrorAuth::validacion(std::string mensaje) {
    return {S::bad_request, "validation_failed", std::move(mensaje)};
}

// Carries the same error_code as validacion, but with status 422 instead of 400.
ErrorAuth ErrorAuth::claveInadmisible(std::string mensaje) {
    return {S::unprocessable_entity, "validation_failed", std::move(mensaje)};
}

Respuesta ErrorAuth::respuesta(bool oauth) const {
    boost::json::object cuerpo{{"code", static_cast<int>(estado)}, {"error_code", codigo}, {"msg", mensaje}};
    if (oauth) {
        // Statuses 400 and 403 become the OAuth code "invalid_grant"; others repeat the service's
        // own code. So invalid_credentials (400) is sent as "invalid_grant", while
        // over_request_rate_limit (429) keeps its name. error_code holds the precise code in both
        // cases.
        cuerpo["error"] = estado == S::bad_request || estado == S::forbidden ? "invalid_grant" : codigo;
        cuerpo["error_description"] = mensaje;
    }
    // The reason is fixed to "length", so this code should be used only for passwords that are too
    // short.
    if (codigo == "weak_password")
        cuerpo["weak_password"] =
            boost::json::object{{"reasons", boost::json::array{"length"}}, {"message", mensaje}};
    Respuesta r = respuestaJson(estado, cuerpo);
    // Zero means that no wait is known, and the header is then left out rather than sent as 0.
    if (espera > 0)
        r.set(http::field::retry_after, std::to_string(espera));
    return r;
}

} // namespace gateway::auth
