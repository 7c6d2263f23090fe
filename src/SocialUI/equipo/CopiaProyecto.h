#pragma once

#include "SocialCore/Proyecto.h"

#include <QObject>
#include <functional>
#include <optional>

class Refresco;
class Store;

// The working copy of the current project that a settings tab edits. It is taken when the tab is built and
// again only when another project becomes current: a reload of the same project keeps the edits. Every
// change of the store's data asks the tab to refresh.
class CopiaProyecto : public QObject {
    Q_OBJECT
public:
    CopiaProyecto(Store& store, std::function<void()> refrescar, QObject* dueno);

    std::optional<Proyecto> p;
    // Back to the project as the store holds it now.
    void descartar();

private:
    Store& store_;
    std::optional<QString> deProyecto_;
    Refresco* refresco_;
};
