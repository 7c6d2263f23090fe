#pragma once

#include <QObject>

// A running change listener. It ends when `detener()` is called or when its change streams end (the realtime
// connection is given up); `terminada()` says so once. `reconectada()` says that the connection was lost and
// is back, so changes may have been missed.
class Escucha : public QObject {
    Q_OBJECT
public:
    explicit Escucha(QObject* parent = nullptr);
    ~Escucha() override;

    // Ends the listener: no call of the callback happens after this returns. Calling it again does nothing.
    void detener();
    bool activa() const { return !terminada_; }

    // For the listener's implementation (and fakes): ends it and emits `terminada()` once.
    void marcarTerminada();

signals:
    void terminada();
    void reconectada();

protected:
    // Frees what the listener holds (its channel). Called once, by `detener()`.
    virtual void alDetener() {}

private:
    bool terminada_ = false;
};
