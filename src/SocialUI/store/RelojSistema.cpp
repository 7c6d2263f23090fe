#include "RelojSistema.h"

#include "Aviso.h"

#include <QTimer>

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
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [aviso] { aviso.dar(true); });
    token.alCancelar(timer, [aviso] { aviso.dar(false); });
    timer->start(tiempo);
    const bool completa = co_await aviso;
    timer->stop();
    // We may be running inside the timer's own timeout; deleting it later also drops the cancel hook.
    timer->deleteLater();
    co_return completa;
}
