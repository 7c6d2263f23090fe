/*
 * Looks up a state's table row for its display name or icon.
 */
#include "SocialCore/EstadoPub.h"

QString nombre(EstadoPub e) {
    return QString::fromUtf16(detalle::casoDe(e).nombre);
}

QString simbolo(EstadoPub e) {
    return QString::fromUtf16(detalle::casoDe(e).simbolo);
}
