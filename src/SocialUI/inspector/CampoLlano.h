#pragma once

#include <QLineEdit>
#include <QPalette>

// The plain text-field style: no border and no background of its own.
inline void hacerLlano(QLineEdit* campo) {
    campo->setFrame(false);
    QPalette paleta = campo->palette();
    paleta.setColor(QPalette::Base, Qt::transparent);
    campo->setPalette(paleta);
}
