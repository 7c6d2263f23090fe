#include "Teclado.h"

#include "Contraste.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace {

// The platform's own style, but for the focus buttons take, a closed combo box's text, which ends in "…"
// where it does not fit instead of being cut mid-letter, and a pressed-in toggle (a segment, a chip), which
// is filled from the highlight so that it stands out from the others beside it (the style's own darker
// shade of the button hardly does) with its text reading on it.
class EstiloTeclado final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* p,
                       const QWidget* widget) const override {
        if (elemento != PE_PanelButtonCommand || !(opcion->state & State_On)) {
            QProxyStyle::drawPrimitive(elemento, opcion, p, widget);
            return;
        }
        const Contraste::Elegido c = elegido(opcion->palette);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(c.fondo.darker(125));
        p->setBrush(c.fondo);
        p->drawRoundedRect(QRectF(opcion->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        p->restore();
    }

    void drawControl(ControlElement elemento, const QStyleOption* opcion, QPainter* p,
                     const QWidget* widget) const override {
        if (elemento == CE_PushButtonLabel && (opcion->state & State_On)) {
            if (const auto* boton = qstyleoption_cast<const QStyleOptionButton*>(opcion)) {
                QStyleOptionButton encendido = *boton;
                encendido.palette.setColor(QPalette::ButtonText, elegido(opcion->palette).texto);
                QProxyStyle::drawControl(elemento, &encendido, p, widget);
                return;
            }
        }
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

private:
    // What the style fills a button that is not pressed in with, read from a drawing of one (a gradient's
    // middle), once per button colour.
    QColor sinElegir(const QPalette& paleta) const {
        const QRgb clave = paleta.color(QPalette::Button).rgba();
        if (const auto it = relleno_.constFind(clave); it != relleno_.constEnd())
            return *it;
        QImage img(32, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(paleta.color(QPalette::Window));
        QStyleOptionButton opcion;
        opcion.rect = img.rect();
        opcion.palette = paleta;
        opcion.state = State_Enabled | State_Raised | State_Off;
        {
            QPainter p(&img);
            QProxyStyle::drawPrimitive(PE_PanelButtonCommand, &opcion, &p, nullptr);
        }
        const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
        relleno_.insert(clave, c);
        return c;
    }

    Contraste::Elegido elegido(const QPalette& paleta) const {
        return Contraste::elegido(paleta, sinElegir(paleta));
    }

    mutable QHash<QRgb, QColor> relleno_;

public:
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
