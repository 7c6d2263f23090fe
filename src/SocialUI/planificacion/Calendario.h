#pragma once

#include <QWidget>

class Bandeja;
class Mes;
class Store;

// The calendar screen: the month grid, a divider and the undated tray.
class Calendario : public QWidget {
    Q_OBJECT
public:
    explicit Calendario(Store& store, QWidget* parent = nullptr);
    // The width at which the grid's cells reach their narrowest beside the whole tray; narrower, the
    // screen scrolls sideways.
    int anchoNecesario() const;

private:
    QWidget* contenido_;
    Mes* mes_;
    Bandeja* bandeja_;
};
