/*
 * Places a toolbar's parts by hand: a switcher in the centre, an action button at the right end
 * and a slot for extra controls before it. All placing happens in colocar(), which runs on a
 * resize, when the button is shown or hidden, and when the slot's layout changes. As width runs
 * short the button first loses its text, then the switcher moves left of centre.
 */
#include "BarraHerramientas.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

BarraHerramientas::BarraHerramientas(QWidget* centro, QPushButton* accion, QWidget* parent)
    : QWidget(parent), centro_(centro), accion_(accion), texto_(accion->text()) {
    setObjectName(QStringLiteral("barraHerramientas"));
    centro_->setParent(this);
    accion_->setParent(this);
    // Measured with its text and then without, so colocar() can choose a width before it touches
    // the button.
    anchoEntero_ = accion_->sizeHint().width();
    ponerTexto(QString());
    anchoPlegado_ = accion_->sizeHint().width();
    ponerTexto(texto_);
    accion_->installEventFilter(this);
    ranura_ = new QWidget(this);
    ranura_->setObjectName(QStringLiteral("ranuraHerramientas"));
    capaRanura_ = new QHBoxLayout(ranura_);
    capaRanura_->setContentsMargins(0, 0, 0, 0);
    capaRanura_->setSpacing(kSeparacion);
    ranura_->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BarraHerramientas::sizeHint() const {
    const int alto = qMax(centro_->height(), accion_->sizeHint().height()) + 12;
    // The button's width counts on both sides, which leaves room for it with the switcher still
    // centred.
    return {2 * (kMargen + anchoEntero_ + kSeparacion) + centro_->width(), alto};
}

QSize BarraHerramientas::minimumSizeHint() const {
    return {2 * kMargen + centro_->width() + kSeparacion + anchoPlegado_, sizeHint().height()};
}

void BarraHerramientas::resizeEvent(QResizeEvent*) {
    colocar();
}

// A filter sees the event before its target does, so for the slot colocar() is queued and runs
// once the layout has taken in the change.
bool BarraHerramientas::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == accion_ &&
        (evento->type() == QEvent::ShowToParent || evento->type() == QEvent::HideToParent))
        colocar();
    // A control added to or taken from the slot asks its layout again.
    if (objeto == ranura_ && evento->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &BarraHerramientas::colocar, Qt::QueuedConnection);
    return QWidget::eventFilter(objeto, evento);
}

// A button's setText() replaces its shortcut with the text's mnemonic: keep the one it has.
void BarraHerramientas::ponerTexto(const QString& texto) {
    if (accion_->text() == texto)
        return;
    const QKeySequence atajo = accion_->shortcut();
    accion_->setText(texto);
    accion_->setShortcut(atajo);
}

void BarraHerramientas::colocar() {
    const int ancho = width();
    const int anchoCentro = centro_->width();
    const int centrado = (ancho - anchoCentro) / 2;
    bool conRanura = false;
    // Asks isHidden(), not isVisible(): a control inside a hidden slot is never visible, so the
    // slot could not come back once hidden.
    for (int i = 0; i < capaRanura_->count(); ++i)
        if (QWidget* w = capaRanura_->itemAt(i)->widget(); w && !w->isHidden())
            conRanura = true;
    const QSize ranura = conRanura ? ranura_->sizeHint() : QSize();
    const int reservaRanura = conRanura ? ranura.width() + kSeparacion : 0;
    // What the trailing end leaves free for the switcher, from the right: the button, then the slot.
    int limite = ancho - kMargen;
    if (accion_->isVisibleTo(this)) {
        // In a bar of 800 a switcher of 200 ends at 500, so the slot, the full button, the gaps
        // and the margin must fit in 300, or the button folds.
        const bool plegada =
            centrado + anchoCentro + kSeparacion + reservaRanura + anchoEntero_ + kMargen > ancho;
        const int anchoAccion = plegada ? anchoPlegado_ : anchoEntero_;
        ponerTexto(plegada ? QString() : texto_);
        const int altoAccion = accion_->sizeHint().height();
        accion_->setGeometry(limite - anchoAccion, (height() - altoAccion) / 2, anchoAccion, altoAccion);
        limite -= anchoAccion + kSeparacion;
    }
    ranura_->setVisible(conRanura);
    if (conRanura) {
        ranura_->setGeometry(limite - ranura.width(), (height() - ranura.height()) / 2, ranura.width(),
                             ranura.height());
        limite -= reservaRanura;
    }
    // Centred unless the trailing end needs the space: with a centred start of 300, a width of 200
    // and a limit of 480, it starts at 280. The left margin is the floor.
    const int x = qMin(centrado, limite - anchoCentro);
    centro_->move(qMax(kMargen, x), (height() - centro_->height()) / 2);
}
