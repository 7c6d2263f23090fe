#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>

class QLocalServer;

// The web sign-in with a custom callback scheme: the provider's page opens in the person's browser; the
// browser hands the callback address to a new instance of the application (its `x-scheme-handler` desktop
// entry), which forwards it over a local socket only this user can reach to the instance waiting for it. Only
// the callback of the flow in progress is taken: its scheme, and the `estado` the flow put into its callback
// address. The socket is named after that `estado` and listens only while its flow runs, so that two running
// instances of the same person each get their own callback.
class RetornoWeb : public QObject {
    Q_OBJECT
public:
    // The person gave up (or the browser could not be opened, or no callback came in time).
    struct Cancelada : std::exception {
        const char* what() const noexcept override { return "Cancelada."; }
    };

    // Opens `url` and waits for the callback with `esquema` and `estado`. A newer flow cancels an older one.
    static QCoro::Task<QUrl> abrir(QUrl url, QString esquema, QString estado);
    // Ends the flow in progress with Cancelada.
    static void cancelar();

    // In a second instance started with a callback address: hands it to the instance whose flow it names.
    // False when none waits for it.
    static bool reenviar(const QString& direccion);
    // Writes the desktop entry that makes this program the handler of `esquema` (best effort).
    static bool registrarManejador(const QString& esquema, const QString& ejecutable);

    // The socket's path for the flow `estado`, in this user's runtime folder (which only they may enter);
    // empty when there is none.
    static QString nombreSocket(const QString& estado);
    // Test seam: what opens the browser (xdg-open by default). Returns false when it could not.
    static void ponerAbridor(std::function<bool(const QUrl&)> abridor);
    // How long a flow waits for its callback.
    static void ponerEspera(int milisegundos);

    // Whether `direccion` is the callback of a flow with `esquema` and `estado` (the scheme compared on the
    // raw text, as QUrl lower-cases it).
    static bool corresponde(const QString& direccion, const QString& esquema, const QString& estado);

signals:
    // The flow in progress ended: with its callback, or empty when it was cancelled.
    void finFlujo(const QUrl& url);

private:
    RetornoWeb();
    static RetornoWeb& instancia();
    bool escuchar(const QString& estado);
    void terminarFlujo();
    void alConectar();

    QLocalServer* servidor_ = nullptr;
    QString esquema_;
    QString estado_;
    bool pendiente_ = false;
};
