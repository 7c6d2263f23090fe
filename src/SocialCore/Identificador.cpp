#include "SocialCore/Identificador.h"

#include <QUuid>

namespace Identificador {
QString nuevo() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString nuevoSubelemento() {
    return nuevo().toUpper();
}
} // namespace Identificador
