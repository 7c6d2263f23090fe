#pragma once

#include "Vinculo.h"

#include <QComboBox>
#include <optional>

class Store;

// Picks one person of the store, or "Nadie". An id that names nobody loaded marks no entry and stays stored.
class SelectorPersona : public QComboBox {
    Q_OBJECT
public:
    SelectorPersona(Store& store, Vinculo<std::optional<QString>> id, QWidget* parent = nullptr);

    // The texts offered, in order: "Nadie", then every loaded person's name.
    static QStringList opciones(const Store& store);
    void refrescar();

    // As wide as the longest name when there is room; narrower (the name cut) in a narrow column.
    QSize minimumSizeHint() const override;

private:
    Store& store_;
    Vinculo<std::optional<QString>> id_;
    QList<std::pair<QString, QString>> gente_; // id and name, as offered
};
