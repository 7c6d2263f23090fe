#pragma once

#include <QString>

class QLineEdit;

// Updating an editor in place: the value is set only when it differs, without emitting (so nothing is
// written back), and the cursor of the field being typed in keeps its place.
namespace EnSitio {
void texto(QLineEdit* campo, const QString& valor);
} // namespace EnSitio
