/*
 * Draws the update card and keeps it in step with the updater it is given. The updater's two
 * signals both lead to `actualizar`, which either refreshes the running download's figures or
 * replaces `contenido_` with a row or card for the new state. It then hands a target height and
 * opacity to `moverHacia`; one animation drives both through `aplicar`, and `terminado` cleans up
 * when a move ends. Because `alto_` and `opacidad_` hold what is on screen now, a move can be
 * interrupted and continue from there. Button clicks go straight back to the updater, whose next
 * state change rebuilds the card.
 */
#include "AvisoActualizacion.h"

#include "Actualizaciones.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/EsquinasContinuas.h"
#include "SocialUI/piezas/RolBoton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int margen = 10;
constexpr int radio = 12;
constexpr int hueco = 6; // between the card and what sits below it
// Milliseconds. The animation's length and the time scale inside `curvaResorte` both come from
// this value, so changing it cuts the spring earlier or later rather than stretching it.
constexpr int duracion = 600;

QLabel* texto(const QString& t, Apariencia::Texto estilo, QFont::Weight peso = QFont::Normal) {
    auto* l = new QLabel(t);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Apariencia::fuente(estilo, peso));
    return l;
}

// A small spinning indicator: eight spokes, the brightest one stepping round once a second. It repaints
// only on a step and only while it is shown.
class Giro : public QWidget {
public:
    Giro() : animacion_(new QVariantAnimation(this)) {
        setFixedSize(14, 14);
        animacion_->setStartValue(0);
        // Value 8 counts as step 0 through the modulo below, so steps 0 to 7 each last 125 ms.
        // Ending at 7 would give the last spoke no time of its own.
        animacion_->setEndValue(8);
        animacion_->setDuration(1000);
        animacion_->setLoopCount(-1);
        connect(animacion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const int paso = v.toInt() % 8;
            if (paso != paso_) {
                paso_ = paso;
                update();
            }
        });
    }

protected:
    void showEvent(QShowEvent*) override { animacion_->start(); }
    void hideEvent(QHideEvent*) override { animacion_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const QColor base = Apariencia::color(Apariencia::Color::secundario);
        for (int i = 0; i < 8; ++i) {
            QColor c = base;
            c.setAlphaF(0.25 + 0.75 * ((i - paso_ + 8) % 8) / 7.0);
            // The spoke just behind `paso_` is the brightest and the one at `paso_` the faintest.
            // With `paso_` at 2, spoke 1 gives (1 - 2 + 8) % 8 = 7 and alpha 1.0, while spoke 2
            // gives 0 and alpha 0.25. Adding 8 keeps the left side of the modulo from going
            // negative.
            p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -3.2), QPointF(0, -6.2));
            p.rotate(45);
        }
    }

private:
    QVariantAnimation* animacion_;
    int paso_ = 0;
};

// The text in at most two lines of `ancho` pixels, the second cut with an ellipsis.
QString dosLineas(QString t, const QFont& f, int ancho) {
    // QTextLayout breaks lines at the Unicode line separator, not at a newline character.
    t.replace(u'\n', QChar::LineSeparator);
    QTextLayout capa(t, f);
    capa.beginLayout();
    QTextLine primera = capa.createLine();
    if (!primera.isValid()) {
        capa.endLayout();
        return t;
    }
    primera.setLineWidth(ancho);
    // Everything from `fin` on belongs to the second line. For "Uno\nDos\nTres" at an ample width
    // `fin` is 4, the rest becomes "Dos Tres", and the result is "Uno\nDos Tres".
    const int fin = primera.textStart() + primera.textLength();
    capa.endLayout();
    QString resto = t.mid(fin);
    resto.replace(QChar::LineSeparator, u' ');
    const QString arriba = t.left(fin).remove(QChar::LineSeparator).trimmed();
    if (resto.trimmed().isEmpty())
        return arriba;
    return arriba + u'\n' + QFontMetrics(f).elidedText(resto.trimmed(), Qt::ElideRight, ancho);
}

// A label that shows its text in at most two lines of its own width, the rest cut with an ellipsis. The
// whole text stays in the tooltip.
class DosLineas : public QLabel {
public:
    explicit DosLineas(QString t) : completo_(std::move(t)) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setToolTip(completo_);
        // Ignoring the horizontal hint keeps a long text from widening the card; the label takes
        // the width it is given and answers with a height for it.
        QSizePolicy politica(QSizePolicy::Ignored, QSizePolicy::Preferred);
        politica.setHeightForWidth(true);
        setSizePolicy(politica);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override {
        // Counts the break that `dosLineas` inserts, so the height is one or two lines and agrees
        // with the text that `resizeEvent` sets for the same width.
        const int lineas = int(dosLineas(completo_, font(), std::max(ancho, 1)).count(u'\n')) + 1;
        return lineas * QFontMetrics(font()).lineSpacing();
    }
    QSize sizeHint() const override { return {0, heightForWidth(std::max(width(), 1))}; }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).lineSpacing()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Cuts from `completo_`, never from the shown text, so words lost at a narrow width return
        // at a wider one. The size hint's width stays 0, so setting the text here cannot ask for
        // another width.
        setText(dosLineas(completo_, font(), width()));
    }
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        // Another font moves the break and the ellipsis. `cabecera` sets the font after the label
        // is built, so this can happen before the first layout.
        if (e->type() == QEvent::FontChange)
            setText(dosLineas(completo_, font(), std::max(width(), 1)));
    }

private:
    QString completo_;
};

// A spring released from rest at 0 towards 1, with a natural period (response) of 0.5 s and a damping
// fraction of 0.85, over the card's `duracion`; by then it is within 0.2 % of its end, where it is put.
qreal curvaResorte(qreal progreso) {
    // The formula only comes close to 1, so the end is set exactly.
    if (progreso >= 1)
        return 1;
    constexpr double amortiguacion = 0.85;
    constexpr double omega = 2 * std::numbers::pi / 0.5;
    const double omegaD = omega * std::sqrt(1 - amortiguacion * amortiguacion);
    const double t = progreso * duracion / 1000.0;
    // Underdamped step response. Halfway, t is 0.3 s and the result is about 0.956; near 0.47 s it
    // peaks at about 1.006 before settling. That overshoot reaches `aplicar`, which has to bound
    // it.
    return 1 - std::exp(-amortiguacion * omega * t) *
                   (std::cos(omegaD * t) + amortiguacion * omega / omegaD * std::sin(omegaD * t));
}

} // namespace

AvisoActualizacion::AvisoActualizacion(QWidget* parent)
    : AvisoActualizacion(Actualizaciones::compartidas(), parent) {}

AvisoActualizacion::AvisoActualizacion(Actualizaciones& act, QWidget* parent)
    : QWidget(parent), act_(act), animacion_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("avisoActualizacion"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    animacion_->setStartValue(0.0);
    animacion_->setEndValue(1.0);
    animacion_->setDuration(duracion);
    animacion_->setEasingCurve(resorte());
    connect(animacion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal p = v.toReal();
        // The end points are read on every tick, which lets `resizeEvent` change `altoHasta_` in
        // the middle of a move.
        aplicar(altoDesde_ + (altoHasta_ - altoDesde_) * p,
                opacidadDesde_ + (opacidadHasta_ - opacidadDesde_) * p);
    });
    connect(animacion_, &QVariantAnimation::finished, this, &AvisoActualizacion::terminado);
    connect(&act_, &Actualizaciones::estadoCambiado, this, &AvisoActualizacion::actualizar);
    connect(&act_, &Actualizaciones::avanceCambiado, this, &AvisoActualizacion::actualizar);
    // The card starts hidden and flat before the first `actualizar`, so a state the updater
    // already holds makes the same entrance as a later one.
    hide();
    setFixedHeight(0);
    actualizar();
}

QString AvisoActualizacion::porcentaje(double avance) {
    return QString::number(std::lround(avance * 100)) + QStringLiteral(" %");
}

QEasingCurve AvisoActualizacion::resorte() {
    QEasingCurve curva;
    curva.setCustomType(curvaResorte);
    return curva;
}

bool AvisoActualizacion::animando() const {
    return animacion_->state() == QAbstractAnimation::Running;
}

void AvisoActualizacion::terminarAnimacion() {
    if (!animando())
        return;
    // Stopping an animation before its end does not emit `finished`, so the final values and the
    // cleanup are applied by hand.
    animacion_->stop();
    aplicar(altoHasta_, opacidadHasta_);
    terminado();
}

QSize AvisoActualizacion::sizeHint() const {
    const int ancho = contenido_ ? contenido_->sizeHint().width() + 2 * margen : 0;
    // Reports the animated height, not the natural one, so the hint agrees with the fixed height
    // at each step of a move.
    return {ancho, int(std::lround(alto_))};
}

QSize AvisoActualizacion::minimumSizeHint() const {
    const int ancho = contenido_ ? contenido_->minimumSizeHint().width() + 2 * margen : 0;
    return {ancho, int(std::lround(alto_))};
}

int AvisoActualizacion::altoNatural() const {
    if (!contenido_)
        return 0;
    const int ancho = std::max(width() - 2 * margen, 1);
    // A result of -1 means the content has no height for a width, and its size hint is used.
    // Content 40 high gives a card of 40 + 20 + 6 = 66.
    int alto = contenido_->hasHeightForWidth() ? contenido_->heightForWidth(ancho) : -1;
    if (alto < 0)
        alto = contenido_->sizeHint().height();
    return alto + 2 * margen + hueco;
}

void AvisoActualizacion::colocar() {
    // The content gets its full natural height even while the card is still shorter. It is clipped
    // during a move instead of being laid out again on each tick.
    if (contenido_)
        contenido_->setGeometry(margen, margen, std::max(width() - 2 * margen, 0),
                                altoNatural() - 2 * margen - hueco);
}

void AvisoActualizacion::aplicar(qreal alto, qreal opacidad) {
    // The spring overshoots: closing from 100 gives about -0.6 at its peak, and opening gives an
    // opacity above 1. Neither may reach the widget.
    alto_ = std::max<qreal>(alto, 0);
    opacidad_ = std::clamp<qreal>(opacidad, 0, 1);
    // The effect is made the first time the card is less than opaque and then kept for the whole
    // move; `terminado` removes it.
    if (opacidad_ < 1 && !opacidadEfecto_) {
        opacidadEfecto_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(opacidadEfecto_);
    }
    if (opacidadEfecto_)
        opacidadEfecto_->setOpacity(opacidad_);
    setFixedHeight(int(std::lround(alto_)));
    update();
}

void AvisoActualizacion::moverHacia(qreal alto, qreal opacidad) {
    animacion_->stop();
    // Starts from what is on screen. A card closing from 66 that is called back at 30 grows again
    // from 30, without a jump.
    altoDesde_ = alto_;
    opacidadDesde_ = opacidad_;
    altoHasta_ = alto;
    opacidadHasta_ = opacidad;
    // With nothing to move the animation is not started and `finished` will not come, so the
    // cleanup is called directly.
    if (altoDesde_ == altoHasta_ && opacidadDesde_ == opacidadHasta_) {
        aplicar(alto, opacidad);
        terminado();
        return;
    }
    animacion_->start();
}

void AvisoActualizacion::terminado() {
    if ((opacidad_ >= 1 || altoHasta_ <= 0) && opacidadEfecto_) {
        setGraphicsEffect(nullptr); // deletes it: painting goes straight to the sidebar again
        opacidadEfecto_ = nullptr;
    }
    if (altoHasta_ > 0)
        return;
    // Gone: the card takes no space until the next state with something to say.
    quitarContenido();
    hide();
}

void AvisoActualizacion::quitarContenido() {
    if (!contenido_)
        return;
    // Out of the card at once; deleted later, as one of its buttons may be what changed the state.
    contenido_->hide();
    contenido_->setParent(nullptr);
    contenido_->deleteLater();
    contenido_ = nullptr;
    // Both were children of the removed content. `actualizar` also reads a non-null `avance_` as a
    // sign that the download card is in place, so they must be cleared together with it.
    avance_ = nullptr;
    barra_ = nullptr;
}

void AvisoActualizacion::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    colocar();
    // `aplicar` changes the height on each tick and so arrives here too; only a new width may
    // alter the target. A card on its way out keeps its target of 0.
    if (e->size().width() == e->oldSize().width() || !contenido_ || altoHasta_ <= 0)
        return;
    // The text wraps anew at another width: the card follows, or the running move ends there.
    altoHasta_ = altoNatural();
    if (!animando())
        aplicar(altoHasta_, opacidad_);
}

void AvisoActualizacion::paintEvent(QPaintEvent*) {
    // The bottom `hueco` pixels stay unpainted as the gap to what follows. At a height of 66 the
    // shape fills the upper 60.
    const qreal alto = alto_ - hueco;
    if (!contenido_ || alto <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QPainterPath forma = esquinasContinuas(QRectF(0.5, 0.5, width() - 1.0, alto - 1.0), radio);
    p.fillPath(forma, Apariencia::color(Apariencia::Color::primario, 0.06));
    p.setPen(QPen(Apariencia::color(Apariencia::Color::primario, 0.08), 1));
    p.drawPath(forma);
}

void AvisoActualizacion::mostrarAvance() {
    // Without a size the download reads "Preparando…" over a bar that only says it is busy.
    const auto a = act_.avance();
    avance_->setText(a ? porcentaje(*a) : QStringLiteral("Preparando…"));
    // A scale of 1000 lets the bar move in tenths of a percent while the label rounds: 0.426 shows
    // as "43 %" and sets the bar to 426.
    barra_->setRange(0, a ? 1000 : 0);
    if (a)
        barra_->setValue(int(std::lround(*a * 1000)));
}

// Returned without a parent, as `tarjeta` does; `actualizar` attaches it to the card.
QWidget* AvisoActualizacion::fila(const QString& t) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("filaActualizacion"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new Giro, 0, Qt::AlignVCenter);
    auto* l = texto(t, Apariencia::Texto::caption);
    l->setObjectName(QStringLiteral("textoActualizacion"));
    l->setWordWrap(true);
    h->addWidget(l, 1);
    return w;
}

QWidget* AvisoActualizacion::cabecera(const QString& simbolo, const QString& titulo, QLabel* segunda) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* icono = new QLabel;
    icono->setObjectName(QStringLiteral("simboloActualizacion"));
    Apariencia::seguirPaleta(icono, QStringLiteral("simbolo"), [this, icono, simbolo] {
        icono->setPixmap(
            Simbolos::tenido(simbolo, 20, Apariencia::color(Apariencia::Color::acento), devicePixelRatioF()));
    });
    h->addWidget(icono, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(1);
    auto* t = texto(titulo, Apariencia::Texto::caption, QFont::DemiBold);
    t->setObjectName(QStringLiteral("tituloActualizacion"));
    t->setWordWrap(true);
    v->addWidget(t);
    // Replaces whatever font the caller gave the label, so a variation has to be set after this
    // call, as the download card does with its digits.
    segunda->setFont(Apariencia::fuente(Apariencia::Texto::caption2));
    Apariencia::colorearTexto(segunda, Apariencia::Color::secundario);
    v->addWidget(segunda);
    h->addLayout(v, 1);
    return w;
}

QWidget* AvisoActualizacion::tarjeta(const QString& t, QPushButton* boton) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("tarjetaActualizacion"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* segunda = new DosLineas(t);
    segunda->setObjectName(QStringLiteral("textoActualizacion"));
    // Needs a state that carries a version. Both callers, `lista` and `manual`, are among those
    // for which the updater keeps one.
    v->addWidget(cabecera(QStringLiteral("arrow.down.circle.fill"),
                          QStringLiteral("Pelmaro Social ") + act_.estado().version->version, segunda));
    // Small and prominent: the accent colour filled, at the trailing edge.
    boton->setAutoDefault(false);
    boton->setFont(Apariencia::fuente(Apariencia::Texto::caption, QFont::DemiBold));
    darRol(boton, RolBoton::prominente, {.tamano = AspectoRol::Tamano::pequeno});
    v->addWidget(boton, 0, Qt::AlignRight);
    return w;
}

void AvisoActualizacion::actualizar() {
    using C = Actualizaciones::Caso;
    const auto& estado = act_.estado();
    // The download card is updated in place as the progress moves.
    if (estado.caso == C::descargando && avance_ && altoHasta_ > 0) {
        // The check on `altoHasta_` leaves out a download card that is already closing: that one
        // is rebuilt below and opened again.
        mostrarAvance();
        return;
    }
    if (estado.caso == C::nada) {
        // Leaves with what it showed, and takes no space once out of sight.
        if (!isHidden())
            moverHacia(0, 0);
        return;
    }
    // Only the content goes. The height and opacity stay, so a change between two states moves
    // from the old card's size to the new one's.
    quitarContenido();
    switch (estado.caso) {
    case C::nada:
        return;
    case C::buscando:
        contenido_ = fila(QStringLiteral("Buscando actualizaciones…"));
        break;
    case C::instalando:
        contenido_ = fila(QStringLiteral("Instalando… Pelmaro Social se volverá a abrir."));
        break;
    case C::descargando: {
        contenido_ = new QWidget;
        contenido_->setObjectName(QStringLiteral("descargaActualizacion"));
        auto* v = new QVBoxLayout(contenido_);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        avance_ = texto({}, Apariencia::Texto::caption2);
        avance_->setObjectName(QStringLiteral("avanceActualizacion"));
        v->addWidget(cabecera(QStringLiteral("arrow.down.circle"),
                              QStringLiteral("Descargando Pelmaro Social ") + estado.version->version +
                                  QStringLiteral("…"),
                              avance_));
        // The percentage changes under the eye: its digits keep one width.
        avance_->setFont(Apariencia::cifrasIguales(avance_->font()));
        barra_ = new QProgressBar;
        barra_->setObjectName(QStringLiteral("barraActualizacion"));
        barra_->setTextVisible(false);
        barra_->setFixedHeight(6);
        v->addWidget(barra_);
        // Writes to both the label and the bar, so it has to wait until both exist.
        mostrarAvance();
        break;
    }
    case C::lista: {
        auto* b = new QPushButton(QStringLiteral("Reiniciar ahora"));
        b->setObjectName(QStringLiteral("reiniciarAhora"));
        // The click sets the state to `instalando`, which runs `actualizar` while this button is
        // still emitting. The old content must therefore outlive the call.
        connect(b, &QPushButton::clicked, &act_, &Actualizaciones::reiniciar);
        contenido_ =
            tarjeta(QStringLiteral("Lista para instalar. Se instalará al cerrar Pelmaro Social."), b);
        break;
    }
    case C::manual: {
        auto* b = new QPushButton(QStringLiteral("Descargar"));
        b->setObjectName(QStringLiteral("descargarActualizacion"));
        connect(b, &QPushButton::clicked, &act_, &Actualizaciones::descargarManual);
        contenido_ = tarjeta(estado.version->notas, b);
        break;
    }
    }
    // A widget given a new parent stays hidden until it is shown, hence the explicit `show` below.
    contenido_->setParent(this);
    if (isHidden())
        aplicar(0, 0); // enters from its bottom edge
    show();
    colocar();
    contenido_->show();
    // Measured at the card's present width. If the layout then assigns another, `resizeEvent`
    // corrects the target while the move runs.
    moverHacia(altoNatural(), 1);
    // The width hints come from the content, which is new even when the height has not changed.
    updateGeometry();
}
