#pragma once

#include <QScrollArea>

// A frameless, transparent scroll area that scrolls along one direction only.
QScrollArea* nuevoDesplazable(const QString& nombreObjeto, Qt::Orientation sentido, QWidget* contenido);
