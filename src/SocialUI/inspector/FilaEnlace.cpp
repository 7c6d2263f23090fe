/*
 * Edits one address through a `Vinculo` and shows an open button while the text is an openable web
 * address. Typing goes from the field to the binding, and `refrescar` brings the bound value back
 * into the field; both paths re-evaluate the button with `abrible`.
 */
#include "FilaEnlace.h"

#include "Controles.h"
#include "EnSitio.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Enlaces.h"
#include "Plataforma/vistas/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

FilaEnlace::FilaEnlace(const QString& titulo, Vinculo<QString> url, QWidget* parent)
    : QWidget(parent), url_(std::move(url)) {
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    auto* etiqueta = rotuloPequeno(titulo);
    etiqueta->setFixedWidth(110);
    etiqueta->setWordWrap(true);
    campo_ = new QLineEdit;
    campo_->setObjectName(QStringLiteral("url"));
    campo_->setPlaceholderText(QStringLiteral("https://…"));
    abrir_ = new QToolButton;
    abrir_->setObjectName(QStringLiteral("abrirEnlace"));
    abrir_->setAutoRaise(true);
    abrir_->setIcon(Simbolos::icono(QStringLiteral("arrow.up.right.square")));
    abrir_->setToolTip(QStringLiteral("Abrir"));
    fila->addWidget(etiqueta);
    fila->addWidget(campo_, 1);
    fila->addWidget(abrir_);
    // `textEdited` fires for the person's typing but not for `setText`, so a refresh is never
    // mistaken for an edit.
    connect(campo_, &QLineEdit::textEdited, this, [this](const QString& t) {
        url_.escribir(t);
        abrir_->setVisible(abrible(t));
    });
    connect(abrir_, &QToolButton::clicked, this, [this] {
        // Read and tested again at the click, since the bound value may have changed after the
        // button was last shown or hidden.
        const QString t = url_.leer();
        if (abrible(t)) {
            Enlaces::abrir(t);
        }
    });
    refrescar();
}

bool FilaEnlace::abrible(const QString& texto) {
    // Exactly http or https as typed (QUrl lower-cases the scheme; the text's own letters decide), with a
    // host; the text is not trimmed, so a space in front hides the button.
    const qsizetype dos = texto.indexOf(QLatin1Char(':'));
    const QString esquema = dos < 0 ? QString() : texto.left(dos);
    if (esquema != QLatin1String("http") && esquema != QLatin1String("https"))
        return false;
    return Enlaces::web(texto).isValid();
}

void FilaEnlace::refrescar() {
    const QString t = url_.leer();
    EnSitio::texto(campo_, t);
    abrir_->setVisible(abrible(t));
}
