/*
 * Lays out a titled block: a row with an icon and a heading, and below it the content widget
 * handed in by the caller. The constructor builds the whole layout once; afterwards only the
 * heading can change, through setTitulo.
 */
#include "Seccion.h"

#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Seccion::Seccion(const QString& titulo, const QString& simbolo, QWidget* contenido, QWidget* parent)
    : QWidget(parent), titulo_(titulo), simbolo_(simbolo) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(6);
    const QFont fuente = Apariencia::fuente(Apariencia::Texto::encabezado, QFont::DemiBold);
    // The icon is drawn in a square as high as the heading's font, so it follows the text size.
    const int lado = QFontMetrics(fuente).height();
    auto* icono = new QLabel;
    icono->setPixmap(Simbolos::icono(simbolo).pixmap(lado, lado));
    auto* texto = new QLabel(titulo);
    texto_ = texto;
    texto->setObjectName(QStringLiteral("tituloSeccion"));
    texto->setTextFormat(Qt::PlainText);
    texto->setFont(fuente);
    cabecera->addWidget(icono);
    cabecera->addWidget(texto);
    cabecera->addStretch();
    capa->addLayout(cabecera);
    capa->addWidget(contenido);
}

// Keeps titulo_ and the label in step, and leaves the label alone when the text is the same.
void Seccion::setTitulo(const QString& titulo) {
    if (titulo != titulo_) {
        titulo_ = titulo;
        texto_->setText(titulo);
    }
}
