/*
 * Keeps pending waits in a list and ends each through its promise, which resumes the waiting
 * coroutine inside the call that gives the value. Such a coroutine may change the list, so an
 * entry is taken out before its promise is given.
 */
#include "RelojVirtual.h"

#include <algorithm>

RelojVirtual::RelojVirtual(QDateTime inicio) : inicio_(std::move(inicio)) {}

RelojVirtual::~RelojVirtual() {
    // A resumed wait may start another one: take them one at a time.
    while (!esperas_.empty()) {
        auto promesa = esperas_.front().promesa;
        esperas_.erase(esperas_.begin());
        promesa.dar(false);
    }
}

QDateTime RelojVirtual::ahora() const {
    return inicio_.addMSecs(transcurrido_);
}

QCoro::Task<bool> RelojVirtual::esperar(std::chrono::milliseconds tiempo, Cancelacion token) {
    if (token.cancelada()) {
        co_return false;
    }
    const int numero = siguiente_++;
    Promesa<bool> promesa;
    // The due time is absolute: with 500 ms elapsed, a wait of 300 ms falls due at 800.
    esperas_.push_back({transcurrido_ + tiempo.count(), numero, promesa});
    const auto conexion = quitarAlCancelar(token, numero, promesa);
    const bool completa = co_await promesa;
    // The wait is over, so a later cancellation has nothing left to remove.
    QObject::disconnect(conexion);
    co_return completa;
}

QMetaObject::Connection RelojVirtual::quitarAlCancelar(const Cancelacion& token, int numero,
                                                       const Promesa<bool>& promesa) {
    return token.alCancelar(&contexto_, [this, numero, promesa] {
        std::erase_if(esperas_, [numero](const Espera& e) { return e.numero == numero; });
        promesa.dar(false);
    });
}

// With waits due at 100 and 300, advancing from 0 by 250 wakes the first with the clock at 100 and
// ends at 250. If the woken coroutine then waits 100 more, that wait is due at 200 and ends in the
// same call.
void RelojVirtual::avanzar(std::chrono::milliseconds tiempo) {
    const qint64 destino = transcurrido_ + tiempo.count();
    for (;;) {
        auto siguiente =
            std::min_element(esperas_.begin(), esperas_.end(), [](const Espera& a, const Espera& b) {
                // Waits due at the same moment wake in the order they were started.
                return a.vence != b.vence ? a.vence < b.vence : a.numero < b.numero;
            });
        if (siguiente == esperas_.end() || siguiente->vence > destino) {
            break;
        }
        // A wait of negative length is already overdue; the maximum keeps the clock from going
        // back.
        transcurrido_ = std::max(transcurrido_, siguiente->vence);
        // Copied out because erasing invalidates the iterator; the copy shares its state with the
        // original.
        auto promesa = siguiente->promesa;
        esperas_.erase(siguiente);
        // Resumes the waiting coroutine here; it may add new waits, so search again afterwards.
        promesa.dar(true);
    }
    transcurrido_ = destino;
}
