#include "RelojSistema.h"

#include "Promesa.h"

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
    Promesa<bool> promesa;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [promesa] { promesa.dar(true); });
    token.alCancelar(timer.get(), [promesa] { promesa.dar(false); });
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
