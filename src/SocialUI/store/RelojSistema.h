#pragma once

#include "Reloj.h"

// The real clock: QTimer waits on the monotonic clock of the event loop.
class RelojSistema final : public Reloj {
public:
    static RelojSistema& instancia();

    QDateTime ahora() const override;
    QCoro::Task<bool> esperar(std::chrono::milliseconds tiempo, Cancelacion token = {}) override;
};
