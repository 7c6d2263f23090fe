#pragma once

#include "Promesa.h"
#include "Reloj.h"

#include <QObject>
#include <vector>

// A clock that moves only when told to: `avanzar` wakes every wait that falls due, in time order,
// synchronously. For tests and benchmarks.
class RelojVirtual final : public Reloj {
public:
    explicit RelojVirtual(QDateTime inicio = QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    // Waits still pending end as cut short, so no coroutine stays suspended on a clock that is gone.
    ~RelojVirtual() override;

    QDateTime ahora() const override;
    QCoro::Task<bool> esperar(std::chrono::milliseconds tiempo, Cancelacion token = {}) override;

    void avanzar(std::chrono::milliseconds tiempo);
    int esperasPendientes() const { return static_cast<int>(esperas_.size()); }

private:
    // Outside the waiting coroutine: it makes no capturing lambda in its body (docs/corrutinas.md, rule 4).
    QMetaObject::Connection quitarAlCancelar(const Cancelacion& token, int numero,
                                             const Promesa<bool>& promesa);

    struct Espera {
        qint64 vence;
        int numero;
        Promesa<bool> promesa;
    };
    QDateTime inicio_;
    qint64 transcurrido_ = 0;
    int siguiente_ = 0;
    std::vector<Espera> esperas_;
    QObject contexto_;
};
