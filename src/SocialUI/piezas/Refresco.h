#pragma once

#include <QObject>
#include <functional>

// Coalesces the store's synchronous change signals into one update on the next turn of the event loop,
// so that no handler rebuilds (or deletes) the widget whose event is still being handled.
class Refresco : public QObject {
    Q_OBJECT
public:
    Refresco(QObject* dueno, std::function<void()> accion);
    void pedir();

private:
    std::function<void()> accion_;
    bool pendiente_ = false;
};
