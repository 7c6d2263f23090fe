#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;

// The detail column's toolbar: the section switcher in the centre and the action button at the trailing
// end. When the row cannot hold the button's label beside the centred switcher, the button folds to its
// symbol (its tooltip still names it); narrower still, the switcher moves towards the leading edge. The
// switcher is never cut, squeezed or covered. A screen may put its own controls into the trailing slot, just
// before the button.
class BarraHerramientas : public QWidget {
    Q_OBJECT
public:
    BarraHerramientas(QWidget* centro, QPushButton* accion, QWidget* parent = nullptr);

    // The trailing slot; a screen's controls placed here go with the screen.
    QHBoxLayout* ranura() const { return capaRanura_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kMargen = 12;
    static constexpr int kSeparacion = 8;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void colocar();
    void ponerTexto(const QString& texto);

    QWidget* centro_;
    QPushButton* accion_;
    QWidget* ranura_;
    QHBoxLayout* capaRanura_;
    QString texto_;
    int anchoEntero_;
    int anchoPlegado_;
};
