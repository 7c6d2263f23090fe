#include "SocialCore/Gente.h"

#include "SocialCore/Hashador.h"

#include <QTextBoundaryFinder>

namespace {
// The first user-perceived character: a letter with its combining marks, or a whole emoji sequence.
QString primerGrafema(const QString& palabra) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, palabra);
    const qsizetype fin = f.toNextBoundary();
    return palabra.left(fin > 0 ? fin : palabra.size());
}
} // namespace

QString Gente::iniciales() const {
    // Only the space separates words: a tab or a line break is part of the word.
    const QStringList palabras = nombre.split(u' ', Qt::SkipEmptyParts);
    QString r;
    for (qsizetype i = 0; i < palabras.size() && i < 2; ++i)
        r += primerGrafema(palabras.at(i));
    return r.toUpper();
}

size_t qHash(const Gente& g, size_t semilla) noexcept {
    return (Hashador(semilla) << g.id << g.nombre << g.foto << g.correo << g.esAdmin).valor();
}
