#pragma once

#include "SocialUI/piezas/LineaRecortada.h"

#include <QDialog>
#include <utility>

class QButtonGroup;
class QVBoxLayout;

// A sheet of tabs: a title, a segmented control whose segments carry the tabs' values, the chosen tab's
// content (built anew each time it is chosen) and the closing bar with "Listo", which Escape triggers too.
class HojaPestanas : public QDialog {
    Q_OBJECT
public:
    int pestana() const { return pestana_; }
    void elegir(int pestana);
    QWidget* contenido() const { return contenido_; }

protected:
    // `anchoSegmentos` 0 leaves the control at its natural width.
    HojaPestanas(const QList<std::pair<QString, int>>& segmentos, int anchoSegmentos, QWidget* parent);
    // The title on one line, ending in "…" where it does not fit.
    LineaRecortada* titulo() const { return titulo_; }
    // Shows the first tab; called at the end of the sheet's own constructor.
    void iniciar(int pestana);
    virtual QWidget* crearPestana(int pestana) = 0;
    // The segment shown chosen for a tab value that no segment carries.
    virtual int segmentoPorDefecto() const = 0;

private:
    void mostrarPestana();

    int pestana_ = 0;
    LineaRecortada* titulo_;
    QButtonGroup* segmentos_;
    QVBoxLayout* capaContenido_;
    QWidget* contenido_ = nullptr;
};
