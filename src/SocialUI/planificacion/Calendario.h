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
    Mes* mes() const { return mes_; }
    Bandeja* bandeja() const { return bandeja_; }

private:
    Mes* mes_;
    Bandeja* bandeja_;
};
