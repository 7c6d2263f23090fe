/*
 * Builds a column with a title and one row per item, symbol on the left and selectable text on the
 * right.
 */
#include "Lista.h"

#include "Etiquetas.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

Lista::Lista(const QString& titulo, const QString& simboloLista, Apariencia::Color color,
             const QStringList& items, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("lista"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    // An explicitly hidden widget stays hidden when its parent is shown, and the parent's layout
    // gives it no room, so an empty list leaves no gap.
    if (items.isEmpty()) {
        setVisible(false);
        return;
    }
    auto* t = etiqueta(titulo, Apariencia::Texto::encabezado);
    t->setObjectName(QStringLiteral("tituloLista"));
    capa->addWidget(t);
    for (const QString& item : items) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(8);
        // Top alignment keeps the symbol beside the first line when the item wraps.
        fila->addWidget(simbolo(simboloLista, 14, color), 0, Qt::AlignTop);
        auto* texto = etiqueta(item);
        texto->setObjectName(QStringLiteral("itemLista"));
        texto->setWordWrap(true);
        texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fila->addWidget(texto, 1);
        capa->addLayout(fila);
    }
}
