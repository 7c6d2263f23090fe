#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gateway::auth {

// Blocking HTTP(S) requests to outside providers with libcurl. Only http and https; no redirects
// followed; a time limit on every request. Call from a worker thread, never from the I/O threads.
class ClienteSaliente {
public:
    struct Respuesta {
        long estado = 0; // 0 when the request did not complete
        std::string cuerpo;
        std::string error;
    };

    static Respuesta obtener(const std::string& url);
    static Respuesta enviarFormulario(const std::string& url,
                                      const std::vector<std::pair<std::string, std::string>>& campos);
};

} // namespace gateway::auth
