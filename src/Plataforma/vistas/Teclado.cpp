#include "Teclado.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace {

// The platform's own style, but for the focus buttons take, and a closed combo box's text, which ends in "…"
// where it does not fit instead of being cut mid-letter.
class EstiloTeclado final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement elemento, const QStyleOption* opcion, QPainter* p,
                     const QWidget* widget) const override {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opcion);
        if (elemento != CE_ComboBoxLabel || !combo || combo->editable) {
            QProxyStyle::drawControl(elemento, opcion, p, widget);
            return;
        }
        // The room the label is drawn in: the edit field, less the icon and a pixel at each side.
        int ancho = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget).width() - 2;
        if (!combo->currentIcon.isNull())
            ancho -= combo->iconSize.width() + 4;
        QStyleOptionComboBox corto = *combo;
        corto.currentText = combo->fontMetrics.elidedText(combo->currentText, Qt::ElideRight, qMax(0, ancho));
        QProxyStyle::drawControl(elemento, &corto, p, widget);
    }

    int styleHint(StyleHint pista, const QStyleOption* opcion, const QWidget* widget,
                  QStyleHintReturn* respuesta) const override {
        if (pista == SH_Button_FocusPolicy)
            return Qt::TabFocus;
        return QProxyStyle::styleHint(pista, opcion, widget, respuesta);
    }
};

// Qt hands the focus of a widget that goes away (hidden, disabled) to the next one of the chain, and the
// focus of a window that becomes active without one to the first: a widget that takes the focus from the
// keyboard alone gets it that way only by a Tab the person pressed, which leaves the old holder where it was.
void seguirFoco(QWidget* antes, QWidget* ahora) {
    if (!ahora || ahora->focusPolicy() != Qt::TabFocus || ahora->isWindow())
        return;
    if (antes && antes->isEnabled() && antes->isVisibleTo(antes->window()))
        return;
    ahora->window()->setFocus(Qt::OtherFocusReason);
}

} // namespace

void Teclado::instalar() {
    if (dynamic_cast<EstiloTeclado*>(QApplication::style()))
        return;
    QApplication::setStyle(new EstiloTeclado(QApplication::style()->name()));
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &seguirFoco);
}
