/*
 * Edits a plain list of strings, one row per string, with a last field for new ones. Strings have
 * no id, so the index is the only tie between a row and its entry. Adding and removing write the
 * list through textos_ and then call refrescar to fit the rows, whereas typing in a row only
 * writes, since the field already shows the text.
 */
#include "ListaTextos.h"

#include "Controles.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/inspector/TextoCreciente.h"
#include "SocialUI/piezas/Recorte.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

ListaTextos::ListaTextos(const QString& titulo, Vinculo<QStringList> textos, const QString& ayuda,
                         QWidget* parent)
    : QWidget(parent), textos_(std::move(textos)) {
    auto* capa = columnaDeLista(this, 4, capaFilas_, titulo);
    nuevo_ = new QLineEdit;
    nuevo_->setObjectName(QStringLiteral("nuevoTexto"));
    nuevo_->setPlaceholderText(ayuda);
    hacerLlano(nuevo_);
    Apariencia::colorearTexto(nuevo_, Apariencia::Color::secundario);
    capa->addWidget(nuevo_);
    connect(nuevo_, &QLineEdit::returnPressed, this, &ListaTextos::agregar);
    refrescar();
}

std::optional<QStringList> ListaTextos::agregado(QStringList textos, const QString& nuevo) {
    const QString t = Recorte::recortar(nuevo);
    if (t.isEmpty()) {
        return std::nullopt;
    }
    textos.append(t);
    return textos;
}

void ListaTextos::agregar() {
    // When agregado refuses the text, neither the list nor the field changes, so what was typed
    // stays there.
    if (auto lista = agregado(textos_.leer(), nuevo_->text())) {
        textos_.escribir(*lista);
        nuevo_->clear();
        refrescar();
    }
}

TextoCreciente* ListaTextos::campoFila(int i) const {
    return i < filas_.size() ? filas_[i].campo : nullptr;
}

QToolButton* ListaTextos::quitarFila(int i) const {
    return i < filas_.size() ? filas_[i].quitar : nullptr;
}

void ListaTextos::refrescar() {
    const QStringList textos = textos_.leer();
    quitarSobrantes(filas_, textos.size());
    while (filas_.size() < textos.size()) {
        const int i = static_cast<int>(filas_.size());
        Fila f;
        f.widget = new QWidget;
        auto* fila = new QHBoxLayout(f.widget);
        fila->setContentsMargins(0, 0, 0, 0);
        f.campo = new TextoCreciente(1, 1000, TextoCreciente::Retorno::nada);
        f.campo->setObjectName(QStringLiteral("texto%1").arg(i));
        f.campo->setLlano(true);
        f.quitar = botonQuitar(QStringLiteral("quitarTexto%1").arg(i));
        fila->addWidget(f.campo, 1);
        fila->addWidget(f.quitar);
        // A row is its position: it writes and removes whatever entry stands there when it acts.
        connect(f.campo, &TextoCreciente::editado, this, [this, i](const QString& t) {
            QStringList lista = textos_.leer();
            // The row may have outlived its entry if the list became shorter elsewhere; then the
            // edit is dropped.
            if (i < lista.size()) {
                lista[i] = t;
                textos_.escribir(lista);
            }
        });
        connect(f.quitar, &QToolButton::clicked, this, [this, i] {
            QStringList lista = textos_.leer();
            if (i < lista.size()) {
                // Removing by position takes out one entry even when others have the same text: a
                // click in row 0 of a, a leaves a single a.
                lista.removeAt(i);
                textos_.escribir(lista);
                refrescar();
            }
        });
        capaFilas_->addWidget(f.widget);
        filas_.append(f);
    }
    // The loop above has made at least as many rows as there are texts, so the index is in range.
    // Rows are refilled by position: after entry 1 of three is removed, row 1 receives the former
    // entry 2.
    for (qsizetype i = 0; i < textos.size(); ++i) {
        filas_[i].campo->fijarTexto(textos[i]);
    }
}
