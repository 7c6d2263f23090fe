/*
 * Shows or hides a content widget beneath a clickable header row. Clicks on the arrow and left
 * releases on the rest of the row both end in `alternar`, which flips the state through
 * `fijarAbierto` and then emits; code that calls `fijarAbierto` directly changes the same state
 * silently.
 */
#include "Desplegable.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

Desplegable::Desplegable(QWidget* contenido, QWidget* parent) : QWidget(parent), contenido_(contenido) {
    setObjectName(QStringLiteral("desplegable"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    cabecera_ = new QWidget;
    cabecera_->setObjectName(QStringLiteral("cabeceraDesplegable"));
    cabecera_->setCursor(Qt::PointingHandCursor);
    cabecera_->installEventFilter(this);
    auto* fila = new QHBoxLayout(cabecera_);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(4);
    flecha_ = new QToolButton;
    flecha_->setObjectName(QStringLiteral("flechaDesplegable"));
    flecha_->setAutoRaise(true);
    flecha_->setArrowType(Qt::RightArrow);
    flecha_->setIconSize(QSize(8, 8));
    flecha_->setFixedSize(16, 16);
    connect(flecha_, &QToolButton::clicked, this, &Desplegable::alternar);
    fila->addWidget(flecha_);
    etiqueta_ = new QHBoxLayout;
    etiqueta_->setContentsMargins(0, 0, 0, 0);
    fila->addLayout(etiqueta_, 1);
    capa->addWidget(cabecera_);
    capa->addWidget(contenido_);
    // Hidden by hand to match `abierto_` starting false: `fijarAbierto(false)` would return early
    // here and leave the content showing.
    contenido_->setVisible(false);
}

void Desplegable::fijarAbierto(bool abierto) {
    if (abierto == abierto_) {
        return;
    }
    abierto_ = abierto;
    flecha_->setArrowType(abierto ? Qt::DownArrow : Qt::RightArrow);
    contenido_->setVisible(abierto);
}

void Desplegable::alternar() {
    fijarAbierto(!abierto_);
    emit alternado(abierto_);
}

bool Desplegable::eventFilter(QObject* o, QEvent* e) {
    // Releases on plain labels in the row propagate up to the header and arrive here. The arrow
    // consumes its own, so one click does not toggle twice.
    if (o == cabecera_ && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        alternar();
        return true;
    }
    return QWidget::eventFilter(o, e);
}
