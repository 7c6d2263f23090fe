#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a system shutdown or logout, Ctrl+C or a closed terminal) as a Qt signal on the
// main thread. The handler only writes the signal's number into a socket pair, the one thing safe to do
// inside it; a socket notifier reads it on the event loop. One at a time; its end restores the handlers it
// replaced.
class SenalesDeSalida : public QObject {
    Q_OBJECT
public:
    explicit SenalesDeSalida(QObject* parent = nullptr);
    ~SenalesDeSalida() override;

signals:
    void recibida(int senal);

private:
    void leer();

    int lectura_ = -1;
    // What SIGTERM, SIGINT and SIGHUP did before, in that order.
    struct sigaction anteriores_[3] = {};
    QSocketNotifier* notificador_ = nullptr;
};
