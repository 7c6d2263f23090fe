#pragma once

// The unit of loads and the change listener: its state. Internal to the store.

#include "SocialData/Cancelacion.h"
#include "SocialData/Escucha.h"
#include "SocialUI/store/Store.h"

#include <memory>
#include <optional>
#include <vector>

// Both channels of one start of the change listener.
struct Store::EscuchaActiva {
    Cancelacion inicio;
    std::shared_ptr<Escucha> social;
    std::shared_ptr<Escucha> guia;
};

struct Store::EstadoCargas {
    std::shared_ptr<EscuchaActiva> escucha;
    // Listeners stopped, possibly from inside their own signals: released at the next start.
    std::vector<std::shared_ptr<EscuchaActiva>> retiradas;
    std::optional<Cancelacion> recarga;
    // Loads in flight (sign-out drops them) and the sequence numbers that order their results.
    std::vector<Cancelacion> enCurso;
    quint64 iniciadas = 0;
    quint64 ultimaFusionada = 0;
    quint64 ultimaGuia = 0;
};
