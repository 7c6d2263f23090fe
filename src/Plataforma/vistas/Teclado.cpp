#include "Teclado.h"

#include <QApplication>
#include <QProxyStyle>

namespace {

// The platform's own style, but for the focus buttons take.
class EstiloTeclado final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint pista, const QStyleOption* opcion, const QWidget* widget,
                  QStyleHintReturn* respuesta) const override {
        if (pista == SH_Button_FocusPolicy)
            return Qt::TabFocus;
        return QProxyStyle::styleHint(pista, opcion, widget, respuesta);
    }
};

} // namespace

void Teclado::instalar() {
    if (dynamic_cast<EstiloTeclado*>(QApplication::style()))
        return;
    QApplication::setStyle(new EstiloTeclado(QApplication::style()->name()));
}
