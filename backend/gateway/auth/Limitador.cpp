#include "Limitador.h"

#include <algorithm>

namespace gateway::auth {

namespace {

// Whole seconds, rounded up: a client told to wait that long finds the key open.
std::chrono::seconds segundosHasta(Limitador::Reloj::duration resto) {
    return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(resto));
}

} // namespace

Limitador::Limitador(std::size_t limite, std::chrono::seconds ventana, std::optional<Bloqueo> bloqueo)
    : limite_(limite), ventana_(ventana), bloqueo_(bloqueo) {}

bool Limitador::vencida(const Cuenta& c, Reloj::time_point ahora) const {
    if (c.bloqueos == 0) {
        return c.tomados == 0 || ahora - c.inicio >= ventana_;
    }
    return ahora >= c.hasta && ahora - c.hasta >= ventana_;
}

std::chrono::seconds Limitador::duracionBloqueo(unsigned bloqueos) const {
    auto d = bloqueo_->primero;
    for (unsigned i = 1; i < bloqueos && d < bloqueo_->tope; ++i) {
        d *= 2;
    }
    return std::min(d, bloqueo_->tope);
}

Limitador::Turno Limitador::tomar(const std::string& clave, Reloj::time_point ahora) {
    std::lock_guard l(cerrojo_);
    if (cuentas_.size() >= podarEn_) {
        podar(ahora);
    }
    auto& c = cuentas_[clave];
    if (vencida(c, ahora)) {
        c = Cuenta{ahora};
    }
    if (c.bloqueos > 0 && ahora < c.hasta) {
        return {false, segundosHasta(c.hasta - ahora)};
    }
    if (c.tomados >= limite_) {
        if (!bloqueo_) {
            return {false, segundosHasta(c.inicio + ventana_ - ahora)};
        }
        ++c.bloqueos;
        c.hasta = ahora + duracionBloqueo(c.bloqueos);
        // Once open again the key gets one try; spending it shuts the key for longer.
        c.tomados = limite_ > 0 ? limite_ - 1 : 0;
        return {false, segundosHasta(c.hasta - ahora)};
    }
    ++c.tomados;
    return {true};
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

// Keys whose window (or whose quiet time after a lock) is over are dropped whenever the table has
// doubled since the last time, so that made-up keys cost memory only for one window.
void Limitador::podar(Reloj::time_point ahora) {
    std::erase_if(cuentas_, [&](const auto& par) { return vencida(par.second, ahora); });
    podarEn_ = std::max<std::size_t>(1024, 2 * cuentas_.size());
}

} // namespace gateway::auth
