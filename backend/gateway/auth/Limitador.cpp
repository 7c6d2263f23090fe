#include "Limitador.h"

namespace gateway::auth {

Limitador::Limitador(std::size_t limite, std::chrono::seconds ventana) : limite_(limite), ventana_(ventana) {}

bool Limitador::tomar(const std::string& clave, Reloj::time_point ahora) {
    std::lock_guard l(cerrojo_);
    if (cuentas_.size() >= podarEn_) {
        podar(ahora);
    }
    auto& c = cuentas_[clave];
    if (c.tomados == 0 || ahora - c.inicio >= ventana_) {
        c = Cuenta{ahora, 0};
    }
    if (c.tomados >= limite_) {
        return false;
    }
    ++c.tomados;
    return true;
}

void Limitador::devolver(const std::string& clave) {
    std::lock_guard l(cerrojo_);
    if (auto it = cuentas_.find(clave); it != cuentas_.end() && it->second.tomados > 0) {
        --it->second.tomados;
    }
}

void Limitador::olvidar(const std::string& clave) {
    std::lock_guard l(cerrojo_);
    cuentas_.erase(clave);
}

// Past windows are dropped whenever the table has doubled since the last time, so that made-up keys
// cost memory only for one window.
void Limitador::podar(Reloj::time_point ahora) {
    std::erase_if(cuentas_, [&](const auto& par) {
        return par.second.tomados == 0 || ahora - par.second.inicio >= ventana_;
    });
    podarEn_ = std::max<std::size_t>(1024, 2 * cuentas_.size());
}

} // namespace gateway::auth
