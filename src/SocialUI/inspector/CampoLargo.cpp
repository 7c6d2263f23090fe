/*
 * Wraps a growing text editor around a bound value: it reads the text from texto_ at the start and
 * writes each edit back through it. The frame is painted here, since the editor is set to its
 * plain style.
 */
#include "CampoLargo.h"

#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/inspector/TextoCreciente.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

CampoLargo::CampoLargo(Vinculo<QString> texto, const QString& ayuda, QWidget* parent)
    : QWidget(parent), texto_(std::move(texto)) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(8, 8, 8, 8);
    campo_ = new TextoCreciente(3, 12);
    campo_->setObjectName(QStringLiteral("campoLargo"));
    campo_->setLlano(true);
    campo_->setPlaceholderText(ayuda);
    campo_->fijarTexto(texto_.leer());
    capa->addWidget(campo_);
    connect(campo_, &TextoCreciente::editado, this, [this](const QString& t) { texto_.escribir(t); });
}

// Nothing here watches the bound value, so the owner calls this when it changes elsewhere.
void CampoLargo::refrescar() {
    campo_->fijarTexto(texto_.leer());
}

void CampoLargo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(forma, Apariencia::color(Apariencia::Color::primario, 0.04));
}
