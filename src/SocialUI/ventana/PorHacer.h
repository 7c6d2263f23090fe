#pragma once

#include <QWidget>

// Stands in for a screen that is not built yet: its title and a plain note that it is not available.
class PorHacer : public QWidget {
    Q_OBJECT
public:
    PorHacer(const QString& titulo, const QString& nombreObjeto, QWidget* parent = nullptr);
    static QString aviso();
};
