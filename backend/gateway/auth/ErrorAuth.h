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

    // The refusal for a code the database functions answer with ({"fallo": …}); `espera` fills the
    // seconds of the per-address throttle. An unknown code becomes an internal error.
    static ErrorAuth desdeFallo(std::string_view fallo, long espera = 0);
    static ErrorAuth validacion(std::string mensaje);
    // A password refused for what bcrypt cannot keep (422).
    static ErrorAuth claveInadmisible(std::string mensaje);

    // {"code","error_code","msg"}; on /token also the OAuth fields {"error","error_description"}.
    Respuesta respuesta(bool oauth = false) const;
};

} // namespace gateway::auth
