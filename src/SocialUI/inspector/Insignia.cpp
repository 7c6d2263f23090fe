/*
 * Paints a short text in one colour, either on a translucent capsule or bare with an optional
 * symbol. `sizeHint` reserves room for the margins, symbol and text, and `paintEvent` consumes the
 * same measures in the same order, so the two must change together. Colours are resolved at each
 * paint rather than stored.
 */
#include "Insignia.h"

#include "Plataforma/vistas/Contraste.h"
#include "Plataforma/vistas/Simbolos.h"

#include <QPainter>
#include <QPainterPath>

Insignia::Insignia(const QString& texto, Apariencia::Color color, Apariencia::Texto estilo, int margenX,
                   int margenY, QWidget* parent)
    : QWidget(parent), texto_(texto), color_(color), margenX_(margenX), margenY_(margenY) {
    setObjectName(QStringLiteral("insignia"));
    setFont(Apariencia::fuente(estilo, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Insignia* Insignia::sinCapsula(const QString& texto, const QString& simbolo, Apariencia::Color color,
                               Apariencia::Texto estilo, QWidget* parent) {
    // The constructor leaves the capsule on and the symbol empty, so both are set afterwards; zero
    // margins let the label align with its neighbours.
    auto* i = new Insignia(texto, color, estilo, 0, 0, parent);
    i->capsula_ = false;
    i->simbolo_ = simbolo;
    return i;
}

QSize Insignia::sizeHint() const {
    const QFontMetrics fm(font());
    int ancho = fm.horizontalAdvance(texto_) + 2 * margenX_;
    if (!simbolo_.isEmpty()) {
        // The symbol is a square as tall as the font, followed by a gap of 3: a font height of 16
        // adds 19. `paintEvent` shifts the text by the same amount.
        ancho += fm.height() + 3;
    }
    return {ancho, fm.height() + 2 * margenY_};
}

void Insignia::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = Apariencia::color(color_);
    const QRectF r = rect();
    if (capsula_) {
        // Contrast is measured against the tint blended over the window colour, which is what the
        // reader sees behind the text, not against the translucent colour itself.
        QColor fondo = c;
        fondo.setAlphaF(0.18f);
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The text in a deeper (or, dark, lighter) shade where the colour itself fades on its capsule.
        c = Contraste::legible(c, {Contraste::sobre(fondo, palette().color(QPalette::Window))},
                               Contraste::kTextoTrazado);
    } else {
        c = Apariencia::legible(c);
    }
    QRect texto = rect().adjusted(margenX_, margenY_, -margenX_, -margenY_);
    if (!simbolo_.isEmpty()) {
        const int lado = QFontMetrics(font()).height();
        const QPixmap icono = Simbolos::icono(simbolo_).pixmap(lado, lado);
        // The pixmap's size is in device pixels, so the canvas copies the icon's pixel ratio too;
        // otherwise the symbol would come out enlarged on a high-density screen.
        QPixmap tinta(icono.size());
        tinta.setDevicePixelRatio(icono.devicePixelRatio());
        tinta.fill(Qt::transparent);
        {
            QPainter t(&tinta);
            t.drawPixmap(0, 0, icono);
            // `SourceIn` keeps the icon's transparency and replaces its colour with `c`. The inner
            // scope ends this painter before the finished pixmap is drawn.
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(tinta.rect(), c);
        }
        p.drawPixmap(texto.left(), texto.top() + (texto.height() - lado) / 2, tinta);
        texto.setLeft(texto.left() + lado + 3);
    }
    p.setPen(c);
    p.drawText(texto, Qt::AlignLeft | Qt::AlignVCenter, texto_);
}
