#include "BarraHerramientas.h"

#include <QEvent>
#include <QPushButton>

BarraHerramientas::BarraHerramientas(QWidget* centro, QPushButton* accion, QWidget* parent)
    : QWidget(parent), centro_(centro), accion_(accion), texto_(accion->text()) {
    setObjectName(QStringLiteral("barraHerramientas"));
    centro_->setParent(this);
    accion_->setParent(this);
    anchoEntero_ = accion_->sizeHint().width();
    ponerTexto(QString());
    anchoPlegado_ = accion_->sizeHint().width();
    ponerTexto(texto_);
    accion_->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BarraHerramientas::sizeHint() const {
    const int alto = qMax(centro_->height(), accion_->sizeHint().height()) + 12;
    return {2 * (kMargen + anchoEntero_ + kSeparacion) + centro_->width(), alto};
}

QSize BarraHerramientas::minimumSizeHint() const {
    return {2 * kMargen + centro_->width() + kSeparacion + anchoPlegado_, sizeHint().height()};
}

void BarraHerramientas::resizeEvent(QResizeEvent*) {
    colocar();
}

bool BarraHerramientas::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == accion_ &&
        (evento->type() == QEvent::ShowToParent || evento->type() == QEvent::HideToParent))
        colocar();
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
    int x = centrado;
    if (accion_->isVisibleTo(this)) {
        plegada_ = centrado + anchoCentro + kSeparacion + anchoEntero_ + kMargen > ancho;
        const int anchoAccion = plegada_ ? anchoPlegado_ : anchoEntero_;
        x = qMin(centrado, ancho - kMargen - anchoAccion - kSeparacion - anchoCentro);
        ponerTexto(plegada_ ? QString() : texto_);
        const int altoAccion = accion_->sizeHint().height();
        accion_->setGeometry(ancho - kMargen - anchoAccion, (height() - altoAccion) / 2, anchoAccion,
                             altoAccion);
    }
    centro_->move(qMax(kMargen, x), (height() - centro_->height()) / 2);
}
