/*
 * Gives a button its look by hanging a helper QObject on it that keeps the role and the chosen
 * look. darRol finds that helper by object name and changes it, or creates it the first time, and
 * rolDe reads the role back from it. Each dressing recomputes the text colour first, because the
 * palette, the link's style sheet and the icon all use it. The same dressing runs again when the
 * application's palette changes, so nothing outside has to keep the colours up to date.
 */
#include "RolBoton.h"

#include "Plataforma/vistas/Contraste.h"
#include "Plataforma/vistas/Simbolos.h"

#include <QAbstractButton>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

namespace {

// For style sheets. QColor::name() gives only red, green and blue, so colours whose alpha counts
// go through here, with alpha as a fraction from 0 to 1.
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A button's role and the look it gives it.
class Vestido : public QObject {
public:
    // The button is the QObject parent, so it deletes this object and boton_ needs no check.
    // darRol calls aplicar once construction is over.
    Vestido(QAbstractButton* boton, RolBoton rol, AspectoRol aspecto)
        : QObject(boton), boton_(boton), rol_(rol), aspecto_(std::move(aspecto)) {
        // vestidoDe searches for this exact name; change both together.
        setObjectName(QStringLiteral("vestidoRol"));
        // Dressed again when the application's palette changes (light or dark): the application hears of it
        // even where a button with colours of its own would not.
        Apariencia::alCambiarPaleta(this, QStringLiteral("paleta"), [this] { aplicar(); });
    }

    RolBoton rol() const { return rol_; }

    // Replaces the whole look, not just the fields that were set: a colour from an earlier call is
    // gone if the new one leaves it empty.
    void cambiar(RolBoton rol, AspectoRol aspecto) {
        rol_ = rol;
        aspecto_ = std::move(aspecto);
        aplicar();
    }

    void aplicar() {
        // vestir changes the button's palette and style sheet; a call that arrives while it does
        // so returns here instead of starting a second dressing.
        if (aplicando_)
            return;
        aplicando_ = true;
        vestir();
        aplicando_ = false;
    }

private:
    // The caller's colour wins over the role's own. The destructive role does not ask here and
    // stays red.
    QColor tinte(Apariencia::Color porOmision) const {
        return Apariencia::color(aspecto_.color.value_or(porOmision));
    }

    void vestir() {
        auto* push = qobject_cast<QPushButton*>(boton_);
        QPalette pal = boton_->palette();
        const QColor texto = [&] {
            switch (rol_) {
            case RolBoton::prominente:
                return QColor(Qt::white);
            case RolBoton::destructivo:
                return Apariencia::legible(Apariencia::color(Apariencia::Color::rojo));
            case RolBoton::enlace:
            case RolBoton::sinBorde:
                // Darker or lighter where the role's colour would not read on the window.
                return Apariencia::legible(tinte(Apariencia::Color::acento));
            case RolBoton::normal:
                break;
            }
            // Reached by the normal role. Its palette is left alone below, so this colour serves
            // only to draw a symbol.
            return Apariencia::color(Apariencia::Color::primario);
        }();
        // Push buttons draw their label with ButtonText; the disabled group keeps the style's dimmed text.
        if (rol_ != RolBoton::normal) {
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
                pal.setColor(g, QPalette::ButtonText, texto);
            boton_->setPalette(pal);
        }
        // Null for a tool button, which has no flat property. Set in both directions, so a push
        // button that goes from link to normal gets its frame back.
        if (push)
            push->setFlat(rol_ == RolBoton::enlace || rol_ == RolBoton::sinBorde);
        if (rol_ == RolBoton::enlace || rol_ == RolBoton::prominente)
            boton_->setCursor(Qt::PointingHandCursor);

        switch (rol_) {
        case RolBoton::prominente: {
            // Deep enough for its white text to read.
            const QColor fondo = Contraste::legible(tinte(Apariencia::Color::acento), {QColor(Qt::white)},
                                                    Contraste::kTextoTrazado);
            // The disabled fill is the same colour at 40 % opacity.
            QColor apagado = fondo;
            apagado.setAlphaF(0.4);
            using T = AspectoRol::Tamano;
            const QString medidas =
                aspecto_.tamano == T::pequeno ? QStringLiteral("border-radius: 5px; padding: 3px 10px;")
                : aspecto_.tamano == T::grande
                    ? QStringLiteral("border-radius: 7px; padding: 4px 10px; min-height: 28px;")
                    : QStringLiteral("border-radius: 6px; padding: 4px 14px;");
            // Replaces any sheet the button had. The selectors match push buttons only.
            // darker(118) divides the brightness by 1.18, so the pressed fill has about 85 % of
            // it.
            boton_->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: white; border: none; %4 } "
                               "QPushButton:pressed { background: %2; } "
                               "QPushButton:disabled { background: %3; color: rgba(255,255,255,0.8); }")
                    .arg(fondo.name(), fondo.darker(118).name(), rgba(apagado), medidas));
            // Remembers that the sheet was set here, so that a later change to a role without one
            // removes it.
            hoja_ = true;
            break;
        }
        case RolBoton::enlace:
            boton_->setStyleSheet(
                QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                               "padding: 0; } QPushButton:hover { text-decoration: underline; } "
                               "QPushButton:disabled { color: %2; }")
                    .arg(texto.name(), rgba(Apariencia::color(Apariencia::Color::terciario))));
            hoja_ = true;
            break;
        case RolBoton::sinBorde:
        case RolBoton::destructivo:
        case RolBoton::normal:
            // Flat with its own text colour is all these need; a layout rule the screen set stays.
            if (hoja_)
                boton_->setStyleSheet(QString());
            hoja_ = false;
            break;
        }

        // An empty symbol leaves the button's current icon as it is.
        if (!aspecto_.simbolo.isEmpty()) {
            const QSize lado = boton_->iconSize();
            QIcon icono;
            for (qreal escala : {1.0, 2.0})
                icono.addPixmap(Simbolos::tenido(aspecto_.simbolo, lado.width(), texto, escala));
            boton_->setIcon(icono);
        }
    }

    QAbstractButton* boton_;
    RolBoton rol_;
    AspectoRol aspecto_;
    bool aplicando_ = false;
    bool hoja_ = false;
};

// Looks among direct children only, so the helper of a button nested deeper is not taken for this
// one's. The class has no Q_OBJECT macro, hence dynamic_cast; the result is null for a button
// without a role.
Vestido* vestidoDe(const QAbstractButton* boton) {
    return dynamic_cast<Vestido*>(
        boton->findChild<QObject*>(QStringLiteral("vestidoRol"), Qt::FindDirectChildrenOnly));
}

} // namespace

void darRol(QAbstractButton* boton, RolBoton rol, const AspectoRol& aspecto) {
    if (Vestido* v = vestidoDe(boton)) {
        v->cambiar(rol, aspecto);
        return;
    }
    (new Vestido(boton, rol, aspecto))->aplicar();
}

RolBoton rolDe(const QAbstractButton* boton) {
    const Vestido* v = vestidoDe(boton);
    return v ? v->rol() : RolBoton::normal;
}

// The button is returned without a parent: the caller has to put it in a layout or give it one.
QToolButton* botonSimbolo(const QString& simbolo, const QString& nombre) {
    auto* b = new QToolButton;
    b->setObjectName(nombre);
    b->setAutoRaise(true);
    darRol(b, RolBoton::sinBorde, {.color = Apariencia::Color::secundario, .simbolo = simbolo});
    return b;
}
