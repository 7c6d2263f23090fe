#pragma once

// The unit of loads and the change listener: its state. Internal to the store.

#include "SocialData/CambioFila.h"
#include "SocialData/Cancelacion.h"
#include "SocialData/Escucha.h"
#include "SocialUI/store/Store.h"

#include <QHash>
#include <deque>
#include <map>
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
    // Change events heard while a load was under way, numbered in the order they came, and the number of
    // the last event heard when each load under way started.
    struct Oido {
        quint64 numero;
        CambioFila cambio;
    };
    std::deque<Oido> oidos;
    quint64 oidosTotal = 0;
    std::map<quint64, quint64> inicioOidos;
    // The last event held back of each row ("table/id") being written here.
    QHash<QString, CambioFila> retenidas;
};
