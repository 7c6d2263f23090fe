#pragma once

#include "SocialUI/store/CambioDatos.h"

#include <QObject>
#include <functional>

class Store;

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

// The same for a view that updates from what changed: it gathers what the store's data changes touched until
// its update runs, and hands that over.
class RefrescoCambios : public QObject {
    Q_OBJECT
public:
    RefrescoCambios(Store& store, QObject* dueno, std::function<void(const CambioDatos&)> accion);
    // An update with no more data changed than gathered so far (another selection, say).
    void pedir();
    // An update of everything: another project, month or palette.
    void pedirTodo();

private:
    Refresco* refresco_;
    CambioDatos pendiente_;
    bool sinDecir_ = false;
};
