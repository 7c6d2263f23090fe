#pragma once

#include "nucleo/Http.h"

#include <string>
#include <string_view>

namespace gateway::auth {

// A refusal of the sign-in service. Clients translate by the English text, so the texts are fixed.
struct ErrorAuth {
    http::status estado;
    std::string codigo; // error_code
    std::string mensaje;
    long espera = 0; // seconds until a refused client may try again (Retry-After); 0: not said

    // The refusal for a code the database functions answer with ({"fallo": …, "espera": …}), with the
    // seconds to wait when they say them. An unknown code becomes an internal error.
    static ErrorAuth desdeFallo(std::string_view fallo, long espera = 0);
    static ErrorAuth validacion(std::string mensaje);
    // A password refused for what bcrypt cannot keep (422).
    static ErrorAuth claveInadmisible(std::string mensaje);

    // {"code","error_code","msg"}; on /token also the OAuth fields {"error","error_description"}; a
    // Retry-After header when the wait is known.
    Respuesta respuesta(bool oauth = false) const;
};

} // namespace gateway::auth
