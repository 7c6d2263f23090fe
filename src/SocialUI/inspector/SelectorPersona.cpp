/*
 * Offers the store's people in a combo box whose entry 0 means nobody, so person i of gente_ sits
 * at entry i + 1. A pick by the user is written through the binding id_; refrescar goes the other
 * way, reading the store and the binding to bring the list and the marked entry up to date.
 */
#include "SelectorPersona.h"

#include "SocialUI/store/Store.h"

#include <QSignalBlocker>

SelectorPersona::SelectorPersona(Store& store, Vinculo<std::optional<QString>> id, QWidget* parent)
    : QComboBox(parent), store_(store), id_(std::move(id)) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // activated fires only on a user's choice, so setting the index from code never writes back.
    // Entry 2, for example, writes the id of gente_[1].
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (i <= 0) {
            id_.escribir(std::nullopt);
        } else if (i - 1 < gente_.size()) {
            id_.escribir(gente_[i - 1].first);
        }
    });
    refrescar();
}

QSize SelectorPersona::minimumSizeHint() const {
    const QSize s = QComboBox::minimumSizeHint();
    return {std::min(s.width(), fontMetrics().horizontalAdvance(QStringLiteral("Nadie")) + 48), s.height()};
}

QStringList SelectorPersona::opciones(const Store& store) {
    QStringList t{QStringLiteral("Nadie")};
    for (const auto& g : store.datos().gente) {
        t << g.nombre;
    }
    return t;
}

void SelectorPersona::refrescar() {
    QList<std::pair<QString, QString>> gente;
    for (const auto& g : store_.datos().gente) {
        gente.append({g.id, g.nombre});
    }
    const QSignalBlocker b(this);
    // The count check fills the box on the first call even if the store has no people, when both
    // lists are empty and compare equal.
    if (gente != gente_ || count() == 0) {
        gente_ = gente;
        clear();
        addItem(QStringLiteral("Nadie"));
        for (const auto& [id, nombre] : gente_) {
            addItem(nombre);
        }
    }
    const auto id = id_.leer();
    int indice = 0;
    if (id) {
        // Stays at -1, no entry marked, unless the id is found below.
        indice = -1;
        for (qsizetype i = 0; i < gente_.size(); ++i) {
            if (gente_[i].first == *id) {
                indice = static_cast<int>(i) + 1;
                break;
            }
        }
    }
    if (currentIndex() != indice) {
        setCurrentIndex(indice);
    }
}
