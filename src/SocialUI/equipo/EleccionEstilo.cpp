/*
 * Draws a grid of symbol buttons and a row of colour swatches and keeps one chosen value of each.
 * A click stores the value, repaints and emits elegido, while mostrar sets both values from
 * outside and repaints without a signal. All icons come from pintar, which redraws both groups
 * because a new colour also changes the tint of the chosen symbol. The button lists are looked up
 * by position, so they must be filled in the order of simbolos() and of the colour values.
 */
#include "EleccionEstilo.h"

#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Colores.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kColumnas = 11;
constexpr int kCelda = 34;
constexpr int kMarco = 32;
constexpr int kDisco = 22;
constexpr int kMuestra = 26;

// An empty canvas measured in logical units: lado 32 at scale 2 gives 64 by 64 pixels, and
// painters still use coordinates from 0 to 32.
QPixmap dibujo(int lado, qreal escala) {
    QPixmap pm(QSize(lado, lado) * escala);
    pm.setDevicePixelRatio(escala);
    pm.fill(Qt::transparent);
    return pm;
}

// The symbol's own shape filled with one colour, so every icon theme draws in the look's tint.
QPixmap tenido(const QString& simbolo, int lado, const QColor& color, qreal escala) {
    QPixmap pm = Simbolos::icono(simbolo).pixmap(QSize(lado, lado), escala);
    QPainter p(&pm);
    // SourceIn keeps the alpha already in the pixmap and replaces only its colour, so the fill
    // takes the icon's outline and soft edges.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(), pm.size()), color);
    return pm;
}
} // namespace

EleccionAspecto::EleccionAspecto(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("eleccionAspecto"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);

    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(6);
    rejilla->setVerticalSpacing(6);
    for (int i = 0; i < simbolos().size(); ++i) {
        const QString nombre = simbolos()[i];
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("simbolo_") + nombre);
        b->setAutoRaise(true);
        b->setToolTip(nombre);
        b->setFixedSize(kCelda, kMarco);
        b->setIconSize(QSize(kMarco, kMarco));
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(b, &QToolButton::clicked, this, [this, nombre] {
            simbolo_ = nombre;
            pintar();
            emit elegido();
        });
        // Fills the grid row by row: symbol 13 goes to row 1, column 2.
        rejilla->addWidget(b, i / kColumnas, i % kColumnas);
        botonesSimbolo_.append(b);
    }
    // The empty column after the last one takes the spare width, so the buttons stay together on
    // the left.
    rejilla->setColumnStretch(kColumnas, 1);
    capa->addLayout(rejilla);

    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    for (const ColorProyecto c : todos<ColorProyecto>()) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("color_") + valor(c));
        b->setAutoRaise(true);
        b->setToolTip(valor(c));
        b->setFixedSize(kMuestra, kMuestra);
        b->setIconSize(QSize(kMuestra, kMuestra));
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(b, &QToolButton::clicked, this, [this, c] {
            color_ = c;
            pintar();
            emit elegido();
        });
        fila->addWidget(b, 0, Qt::AlignVCenter);
        botonesColor_.append(b);
    }
    fila->addStretch();
    capa->addLayout(fila);
    pintar();
}

const QStringList& EleccionAspecto::simbolos() {
    return Simbolos::deProyecto();
}

void EleccionAspecto::mostrar(const QString& simbolo, ColorProyecto color) {
    // With nothing new there is no repaint, so an owner can call this on each of its refreshes at
    // little cost.
    if (simbolo == simbolo_ && color == color_)
        return;
    simbolo_ = simbolo;
    color_ = color;
    pintar();
}

QToolButton* EleccionAspecto::botonSimbolo(const QString& simbolo) const {
    const int i = simbolos().indexOf(simbolo);
    return i < 0 ? nullptr : botonesSimbolo_[i];
}

QToolButton* EleccionAspecto::botonColor(ColorProyecto color) const {
    return botonesColor_.value(int(color));
}

bool EleccionAspecto::marcado(const QString& simbolo) const {
    // A held symbol that has no button in the grid does not count as marked.
    return simbolos().contains(simbolo) && simbolo == simbolo_;
}

void EleccionAspecto::pintar() {
    const qreal escala = devicePixelRatioF();
    const QColor tinte = Apariencia::color(colorDe(color_));
    const QColor apagado = Apariencia::color(Apariencia::Color::secundario);
    for (int i = 0; i < simbolos().size(); ++i) {
        const bool elegido = simbolos()[i] == simbolo_;
        QPixmap pm = dibujo(kMarco, escala);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        if (elegido) {
            QColor fondo = tinte;
            fondo.setAlphaF(0.2);
            p.setPen(Qt::NoPen);
            p.setBrush(fondo);
            p.drawEllipse(QRectF(0, 0, kMarco, kMarco));
        }
        const int lado = 18;
        // Centres the symbol in its frame: (32 - 18) / 2 leaves 7 on each side.
        const int borde = (kMarco - lado) / 2;
        p.drawPixmap(QRect(borde, borde, lado, lado),
                     tenido(simbolos()[i], lado, elegido ? tinte : apagado, escala));
        p.end();
        botonesSimbolo_[i]->setIcon(QIcon(pm));
    }
    for (const ColorProyecto c : todos<ColorProyecto>()) {
        const QColor color = Apariencia::color(colorDe(c));
        QPixmap pm = dibujo(kMuestra, escala);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal margen = (kMuestra - kDisco) / 2.0;
        const QRectF disco(margen, margen, kDisco, kDisco);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(disco);
        if (c == color_) {
            // The chosen swatch gets a white ring just inside the disc's edge and a coloured one
            // at the pixmap's border. The outer pen is 1.5 wide, so its rectangle is inset by half
            // of that, 0.75, to keep the stroke from being cut off.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(disco.adjusted(1, 1, -1, -1));
            p.setPen(QPen(color, 1.5));
            p.drawEllipse(QRectF(0.75, 0.75, kMuestra - 1.5, kMuestra - 1.5));
        }
        // The painter must finish before the pixmap is handed to the icon.
        p.end();
        botonesColor_[int(c)]->setIcon(QIcon(pm));
    }
}
