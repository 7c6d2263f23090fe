/*
 * Gives networks their display names and short codes from the case table in Red.h, and converts
 * whole lists to and from raw texts.
 */
#include "SocialCore/Red.h"

QString nombre(Red r) {
    return QString::fromUtf16(detalle::casoDe(r).nombre);
}

QString corto(Red r) {
    return QString::fromUtf16(detalle::casoDe(r).corto);
}

QList<Red> redesDesdeTextos(const QStringList& textos) {
    QList<Red> r;
    // An upper bound, as unknown texts are skipped below.
    r.reserve(textos.size());
    for (const QString& t : textos)
        if (const auto red = desdeValor<Red>(t))
            r.append(*red);
    return r;
}

QStringList textosDeRedes(const QList<Red>& redes) {
    QStringList r;
    r.reserve(redes.size());
    for (Red red : redes)
        r.append(valor(red));
    return r;
}
