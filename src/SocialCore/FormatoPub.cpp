/*
 * Reads a format's display name and icon from its table row.
 */
#include "SocialCore/FormatoPub.h"

QString nombre(FormatoPub f) {
    return QString::fromUtf16(detalle::casoDe(f).nombre);
}

QString simbolo(FormatoPub f) {
    return QString::fromUtf16(detalle::casoDe(f).simbolo);
}
