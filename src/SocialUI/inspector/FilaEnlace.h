#pragma once

#include "Vinculo.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

// One labelled address of the card (the design link, the published post), with a button that opens it while
// it is a web address.
class FilaEnlace : public QWidget {
    Q_OBJECT
public:
    FilaEnlace(const QString& titulo, Vinculo<QString> url, QWidget* parent = nullptr);

    // The text as typed (not trimmed) parses, its scheme is exactly "http" or "https" as written, and the
    // desktop would open it.
    static bool abrible(const QString& texto);

    void refrescar();

private:
    Vinculo<QString> url_;
    QLineEdit* campo_;
    QToolButton* abrir_;
};
