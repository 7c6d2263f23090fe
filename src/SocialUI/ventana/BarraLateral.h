#pragma once

#include "SocialUI/piezas/Reparto.h"
#include "SocialUI/store/CambioDatos.h"

#include <QWidget>

class QListWidget;
class QToolButton;
class RefrescoCambios;
class Store;

// The sidebar: the user's projects with their unpublished-card badges; choosing one opens it, closes the
// inspector and remembers it for the next launch. The account and update cards sit at its foot.
class BarraLateral : public QWidget {
    Q_OBJECT
public:
    explicit BarraLateral(Store& store, QWidget* parent = nullptr);

    // Cards of the project not yet published; 0 shows no badge.
    static int insignia(const Store& store, const QString& proyecto);
    // Shows every project and count again, now.
    void refrescar();
    // What the list reports when the user picks a row (or clears it: none).
    void elegir(const std::optional<QString>& proyecto);

    static constexpr int kRolInsignia = Qt::UserRole + 1;
    static constexpr int kRolId = Qt::UserRole;

private:
    // Updates the counts of the projects whose cards changed, or everything when more changed; the current
    // project's highlight in any case.
    void actualizar(const CambioDatos& cambio);
    void resaltar();

    Store& store_;
    QListWidget* lista_;
    RefrescoCambios* refresco_;
    // The unpublished cards by project.
    Reparto<QString> sinPublicar_;
};
