#include "Contraste.h"

#include <QtMath>
#include <algorithm>

namespace Contraste {

namespace {

qreal lineal(int canal) {
    const qreal c = canal / 255.0;
    return c <= 0.04045 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4);
}

QColor mezcla(const QColor& a, const QColor& b, qreal t) {
    return QColor(qRound(a.red() + (b.red() - a.red()) * t), qRound(a.green() + (b.green() - a.green()) * t),
                  qRound(a.blue() + (b.blue() - a.blue()) * t));
}

qreal peor(const QColor& c, const QList<QColor>& fondos) {
    qreal m = 21;
    for (const QColor& f : fondos)
        m = std::min(m, razon(c, f));
    return m;
}

} // namespace

qreal luminancia(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * lineal(rgb.red()) + 0.7152 * lineal(rgb.green()) + 0.0722 * lineal(rgb.blue());
}

QColor sobre(const QColor& c, const QColor& fondo) {
    const QColor a = c.toRgb();
    const QColor b = fondo.toRgb();
    return mezcla(b, QColor(a.red(), a.green(), a.blue()), a.alphaF());
}

qreal razon(const QColor& c, const QColor& fondo) {
    const qreal a = luminancia(sobre(c, fondo));
    const qreal b = luminancia(fondo);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor legible(const QColor& c, const QList<QColor>& fondos, qreal minimo) {
    if (fondos.isEmpty() || peor(c, fondos) >= minimo)
        return c;
    const QColor inicio = sobre(c, fondos.first());
    const QColor negro(0, 0, 0);
    const QColor blanco(255, 255, 255);
    const QColor fin = peor(negro, fondos) >= peor(blanco, fondos) ? negro : blanco;
    if (peor(fin, fondos) < minimo)
        return fin;
    // The least step towards that end which reads, on whole channel values.
    qreal bajo = 0;
    qreal alto = 1;
    for (int i = 0; i < 16; ++i) {
        const qreal medio = (bajo + alto) / 2;
        (peor(mezcla(inicio, fin, medio), fondos) >= minimo ? alto : bajo) = medio;
    }
    QColor r = mezcla(inicio, fin, alto);
    while (peor(r, fondos) < minimo && alto < 1) {
        alto = std::min<qreal>(1, alto + 1 / 255.0);
        r = mezcla(inicio, fin, alto);
    }
    return r;
}

namespace {

// A selected fill from `alto` and its text from `texto`: the fill moved away from the text until the text
// reads on it, where it still stands out from `sinElegir` by `estado`; else the fill moved until it stands
// out, and the text until it reads there.
Elegido par(const QColor& alto, const QColor& texto, const QColor& sinElegir, qreal estado) {
    const QColor fondo = legible(alto, {texto}, kTextoTrazado);
    if (razon(fondo, sinElegir) >= estado)
        return {fondo, texto};
    const QColor fuera = legible(alto, {sinElegir}, estado);
    return {fuera, legible(texto, {fuera}, kTextoTrazado)};
}

} // namespace

Elegido elegido(const QPalette& p, const QColor& sinElegir) {
    return par(p.color(QPalette::Highlight), p.color(QPalette::HighlightedText), sinElegir, kEstado * 1.1);
}

QPalette legible(QPalette p, const QList<QColor>& superficies) {
    using R = QPalette::ColorRole;
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        const auto mover = [&](R rol, const QColor& nuevo) {
            if (nuevo != p.color(g, rol))
                p.setColor(g, rol, nuevo);
        };
        const auto sobreFondos = [&](R rol, std::initializer_list<R> fondos, qreal minimo) {
            QList<QColor> colores;
            for (R f : fondos)
                colores << p.color(g, f);
            mover(rol, legible(p.color(g, rol), colores, minimo));
        };
        // A selected row: its text keeps its colour where a darker or lighter highlight is enough.
        const Elegido fila =
            par(p.color(g, R::Highlight), p.color(g, R::HighlightedText), p.color(g, R::Base), kEstado);
        mover(R::Highlight, fila.fondo);
        mover(R::HighlightedText, fila.texto);
        QList<QColor> campo = {p.color(g, R::Base), p.color(g, R::Window)};
        campo += superficies;
        mover(R::Text, legible(p.color(g, R::Text), campo, kTextoTrazado));
        sobreFondos(R::WindowText, {R::Window}, kTextoTrazado);
        sobreFondos(R::ButtonText, {R::Button}, kTextoTrazado);
        sobreFondos(R::ToolTipText, {R::ToolTipBase}, kTextoTrazado);
        sobreFondos(R::Link, {R::Base, R::Window}, kTextoTrazado);
        sobreFondos(R::LinkVisited, {R::Base, R::Window}, kTextoTrazado);
        // A placeholder that does not read is drawn from the field's own colours: halfway from its base to
        // its text, then as far towards the text's end as it takes to read.
        if (peor(p.color(g, R::PlaceholderText), campo) < kTextoTrazado)
            mover(R::PlaceholderText,
                  legible(mezcla(p.color(g, R::Base), p.color(g, R::Text), 0.5), campo, kTextoTrazado));
    }
    return p;
}

} // namespace Contraste
