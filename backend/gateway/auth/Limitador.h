#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace gateway::auth {

// Counts tries per key (an address, a client's network address) in fixed windows, in this process.
// A try is taken before the work it guards, so that tries running at once cannot pass the limit
// together, and may be given back when it turns out not to count (a right password).
class Limitador {
public:
    using Reloj = std::chrono::steady_clock;

    Limitador(std::size_t limite, std::chrono::seconds ventana);

    // Takes one try for `clave`; false (and nothing taken) when its window's tries are spent.
    bool tomar(const std::string& clave, Reloj::time_point ahora);
    void devolver(const std::string& clave);
    // Forgets the key's tries.
    void olvidar(const std::string& clave);

private:
    struct Cuenta {
        Reloj::time_point inicio;
        std::size_t tomados = 0;
    };
    void podar(Reloj::time_point ahora);

    const std::size_t limite_;
    const std::chrono::seconds ventana_;
    std::mutex cerrojo_;
    std::unordered_map<std::string, Cuenta> cuentas_;
    std::size_t podarEn_ = 1024;
};

} // namespace gateway::auth
