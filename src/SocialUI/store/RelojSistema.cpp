#include "RelojSistema.h"

#include "Aviso.h"

#include <QTimer>
#include <memory>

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
    Aviso<bool> aviso;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [aviso] { aviso.dar(true); });
    token.alCancelar(timer.get(), [aviso] { aviso.dar(false); });
    timer->start(tiempo);
    const bool completa = co_await aviso;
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
