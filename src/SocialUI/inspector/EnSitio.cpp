#include "EnSitio.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace EnSitio {

void texto(QLineEdit* campo, const QString& valor) {
    if (campo->text() == valor) {
        return;
    }
    const QSignalBlocker b(campo);
    const bool escribiendo = campo->hasFocus();
    const int cursor = campo->cursorPosition();
    campo->setText(valor);
    // Someone typing keeps their place; otherwise the start shows, not the end a narrow field would.
    campo->setCursorPosition(escribiendo ? std::min(cursor, static_cast<int>(valor.size())) : 0);
}

} // namespace EnSitio
