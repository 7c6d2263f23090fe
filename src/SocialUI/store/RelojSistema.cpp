#include "RelojSistema.h"

#include "Promesa.h"

#include <QTimer>
#include <memory>

namespace {

// The timer's end gives true and the token's cancellation false, whichever comes first. Outside the coroutine
// that waits: it makes no capturing lambda in its body (docs/corrutinas.md, rule 4).
void enlazar(QTimer* timer, const Cancelacion& token, const Promesa<bool>& promesa) {
    QObject::connect(timer, &QTimer::timeout, [promesa] { promesa.dar(true); });
    darAlCancelar(token, timer, promesa, false);
}

} // namespace

RelojSistema& RelojSistema::instancia() {
    static RelojSistema reloj;
    return reloj;
}

QDateTime RelojSistema::ahora() const {
    return QDateTime::currentDateTime();
}

QCoro::Task<bool> RelojSistema::esperar(std::chrono::milliseconds tiempo, Cancelacion token) {
    if (token.cancelada()) {
        co_return false;
    }
    Promesa<bool> promesa;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    enlazar(timer.get(), token, promesa);
    timer->start(tiempo);
    const bool completa = co_await promesa;
    timer->stop();
    if (completa) {
        // Running inside the timer's own timeout, within the event loop: it goes once that has returned.
        // Deleting it drops the cancel hook.
        timer.release()->deleteLater();
    }
    // Cut short, the timer goes here and now: the token's owner may be going away with no event loop left
    // to delete it later.
    co_return completa;
}
