#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace gateway::auth {

// Counts tries per key (an address, a client's network address) in fixed windows, in this process.
// A try is taken before the work it guards, so that tries running at once cannot pass the limit
// together, and may be given back when it turns out not to count (a right password).
//
// With a lock, a key whose tries are spent is shut for `primero`; after that it gets one try at a time,
// and each spent try shuts it again for twice as long, up to `tope`. A key left alone for a window after
// its last lock starts afresh.
class Limitador {
public:
    using Reloj = std::chrono::steady_clock;

    struct Bloqueo {
        std::chrono::seconds primero;
        std::chrono::seconds tope;
    };

    // The outcome of a try: taken, or refused with the time until the key has a try again.
    struct Turno {
        bool tomado = false;
        std::chrono::seconds espera{0};
        explicit operator bool() const { return tomado; }
    };

    Limitador(std::size_t limite, std::chrono::seconds ventana,
              std::optional<Bloqueo> bloqueo = std::nullopt);

    // Takes one try for `clave`; refused (and nothing taken) while its tries are spent.
    Turno tomar(const std::string& clave, Reloj::time_point ahora);
    void devolver(const std::string& clave);
    // Forgets the key's tries and locks.
    void olvidar(const std::string& clave);

private:
    struct Cuenta {
        Reloj::time_point inicio;
        std::size_t tomados = 0;
        unsigned bloqueos = 0;     // locks since the key was last left alone
        Reloj::time_point hasta{}; // shut until then
    };
    bool vencida(const Cuenta& c, Reloj::time_point ahora) const;
    std::chrono::seconds duracionBloqueo(unsigned bloqueos) const;
    void podar(Reloj::time_point ahora);

    const std::size_t limite_;
    const std::chrono::seconds ventana_;
    const std::optional<Bloqueo> bloqueo_;
    std::mutex cerrojo_;
    std::unordered_map<std::string, Cuenta> cuentas_;
    std::size_t podarEn_ = 1024;
};

} // namespace gateway::auth
