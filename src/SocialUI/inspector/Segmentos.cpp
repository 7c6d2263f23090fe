/*
 * Shows a row of checkable buttons held in one exclusive button group, so checking one unchecks
 * the others. Each button's id in the group equals its position in botones_, and that id is what
 * the signal elegido carries and what actual() returns. A click reaches elegido through the
 * group's idClicked, while fijar changes the choice from code.
 */
#include "Segmentos.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
constexpr int margenTexto = 8;
}

Segmentos::Segmentos(const QStringList& textos, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("segmentos"));
    grupo_ = new QButtonGroup(this);
    grupo_->setExclusive(true);
    capa_ = new QHBoxLayout(this);
    capa_->setContentsMargins(0, 0, 0, 0);
    capa_->setSpacing(0);
    connect(grupo_, &QButtonGroup::idClicked, this, &Segmentos::elegido);
    setTextos(textos);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Adds or drops buttons only at the end, so the remaining ones keep their ids and checked state.
// Going from three texts to two removes id 2 and leaves 0 and 1 as they were.
void Segmentos::setTextos(const QStringList& textos) {
    while (botones_.size() > textos.size()) {
        QPushButton* b = botones_.takeLast();
        grupo_->removeButton(b);
        b->deleteLater();
    }
    while (botones_.size() < textos.size()) {
        auto* b = new QPushButton;
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        b->setObjectName(QStringLiteral("segmento%1").arg(botones_.size()));
        // The list's size before the append is the new button's index, so this must run before
        // botones_ grows.
        grupo_->addButton(b, static_cast<int>(botones_.size()));
        capa_->addWidget(b);
        botones_.append(b);
    }
    for (qsizetype i = 0; i < textos.size(); ++i) {
        QPushButton* b = botones_[i];
        if (b->text() != textos[i]) {
            b->setText(textos[i]);
            // A push button keeps the style's wide minimum; a segment may narrow down to its text, so a row
            // of them fits the inspector's narrowest column.
            b->setMinimumWidth(b->fontMetrics().horizontalAdvance(textos[i]) + 2 * margenTexto);
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        }
    }
}

QStringList Segmentos::textos() const {
    QStringList t;
    for (auto* b : botones_) {
        t << b->text();
    }
    return t;
}

// An index outside the row is ignored, as is the segment already checked.
void Segmentos::fijar(int indice) {
    if (indice < 0 || indice >= botones_.size() || botones_[indice]->isChecked()) {
        return;
    }
    const QSignalBlocker b(grupo_);
    botones_[indice]->setChecked(true);
}

// Gives -1 while no segment is checked, as right after construction.
int Segmentos::actual() const {
    return grupo_->checkedId();
}

// Returns null for an index outside the row, so callers must check the result.
QPushButton* Segmentos::segmento(int indice) const {
    return botones_.value(indice);
}

void Segmentos::setEstirar(bool estirar) {
    setSizePolicy(estirar ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
}
