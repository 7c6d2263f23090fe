// The change listeners: one realtime channel per group of tables.
#include "ServidorHttp.h"

#include <QPointer>
#include <QTimer>
#include <coroutine>

namespace {

// How long a listener waits for its channel to be joined before it returns anyway.
constexpr auto esperaUnion = std::chrono::seconds(10);

// Waits for the answer to the channel's join, at most `plazo`, or until the client goes away. The answer
// resumes the waiter from the event loop, after the client has finished handling it; the client's going
// away resumes it at once, as no event loop may follow.
class EsperaUnion {
public:
    EsperaUnion(CanalRealtime* canal, std::chrono::milliseconds plazo) : canal_(canal) {
        plazo_->setSingleShot(true);
        plazo_->setInterval(plazo);
    }

    bool await_ready() const noexcept { return canal_->unido(); }
    void await_suspend(std::coroutine_handle<> espera) {
        // Only the first of the answer and the time limit resumes.
        const auto seguir = [canal = canal_, plazo = plazo_.get(), contexto = contexto_.get(), espera] {
            plazo->stop();
            QObject::disconnect(canal, nullptr, contexto, nullptr);
            QObject::disconnect(plazo, nullptr, contexto, nullptr);
            espera.resume();
        };
        QObject::connect(canal_, &CanalRealtime::respuestaUnion, contexto_.get(), seguir,
                         Qt::QueuedConnection);
        QObject::connect(canal_, &CanalRealtime::abandonado, contexto_.get(), seguir);
        QObject::connect(plazo_.get(), &QTimer::timeout, contexto_.get(), seguir);
        plazo_->start();
    }
    void await_resume() const noexcept {}

private:
    CanalRealtime* canal_;
    std::unique_ptr<QTimer> plazo_ = std::make_unique<QTimer>();
    std::unique_ptr<QObject> contexto_ = std::make_unique<QObject>();
};

// A listener on one realtime channel.
class EscuchaRealtime final : public Escucha {
public:
    EscuchaRealtime(ClienteRealtime* cliente, std::shared_ptr<CanalRealtime> canal, AlCambiar alCambiar)
        : cliente_(cliente), canal_(std::move(canal)) {
        QObject::connect(canal_.get(), &CanalRealtime::cambio, this,
                         [this, f = std::move(alCambiar)](const QJsonObject& datos) {
                             if (activa())
                                 f(CambioFila::leer(datos));
                         });
        QObject::connect(canal_.get(), &CanalRealtime::reconectado, this, &Escucha::reconectada);
        QObject::connect(canal_.get(), &CanalRealtime::respuestaUnion, this, [this](bool ok) {
            if (ok)
                marcarUnida();
        });
        if (canal_->unido())
            marcarUnida();
        // When the realtime client goes away, its streams end.
        QObject::connect(cliente, &QObject::destroyed, this, [this] {
            cliente_ = nullptr;
            marcarTerminada();
        });
    }

protected:
    void alDetener() override {
        if (cliente_)
            cliente_->quitar(canal_);
        canal_->disconnect(this);
    }

private:
    QPointer<ClienteRealtime> cliente_;
    std::shared_ptr<CanalRealtime> canal_;
};

} // namespace

QCoro::Task<std::shared_ptr<Escucha>> ServidorHttp::escuchar(QString canal, QStringList tablas,
                                                             AlCambiar alCambiar) {
    auto c = realtime_->canal(canal, tablas);
    auto escucha = std::make_shared<EscuchaRealtime>(realtime_.get(), c, std::move(alCambiar));
    // A failed or slow subscription is not an error: the client keeps trying, and the caller listens
    // meanwhile.
    if (!c->unido())
        co_await EsperaUnion(c.get(), esperaUnion);
    co_return escucha;
}

namespace {

// The followed tables read by one of the two loads, each load's tables on a channel of their own.
QStringList seguidas(bool guia) {
    QStringList tablas;
    const auto anotar = [&]<typename F>() {
        if (Tabla<F>::seguida && deLaGuia<F>() == guia)
            tablas << nombreDe<F>();
    };
    TablasEnteras::paraCada(anotar);
    TablasSolas::paraCada(anotar);
    return tablas;
}

} // namespace

QCoro::Task<std::shared_ptr<Escucha>> ServidorHttp::escucharSocial(AlCambiar alCambiar) {
    co_return co_await escuchar(QStringLiteral("social"), seguidas(false), std::move(alCambiar));
}

QCoro::Task<std::shared_ptr<Escucha>> ServidorHttp::escucharGuia(AlCambiar alCambiar) {
    co_return co_await escuchar(QStringLiteral("guia"), seguidas(true), std::move(alCambiar));
}
