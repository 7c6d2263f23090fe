#pragma once

#include <QObject>

// A running change listener. It ends when `detener()` is called or when its change streams end (the realtime
// connection is given up); `terminada()` says so once. `seUnio()` says once that its channel was first
// joined: changes are followed from then on. `reconectada()` says that the connection was lost and is back,
// so changes may have been missed.
class Escucha : public QObject {
    Q_OBJECT
public:
    explicit Escucha(QObject* parent = nullptr);
    ~Escucha() override;

    // Ends the listener: no call of the callback happens after this returns. Calling it again does nothing.
    void detener();
    bool activa() const { return !terminada_; }
    bool unida() const { return unida_; }

    // For the listener's implementation (and fakes): ends it and emits `terminada()` once.
    void marcarTerminada();
    // Marks the first join of the channel and emits `seUnio()` once.
    void marcarUnida();

signals:
    void terminada();
    void seUnio();
    void reconectada();

protected:
    // Frees what the listener holds (its channel). Called once, by `detener()`.
    virtual void alDetener() {}

private:
    bool terminada_ = false;
    bool unida_ = false;
};
