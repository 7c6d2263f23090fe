/*
 * Counts by stepping from boundary to boundary; empty text gives 0.
 */
#include "Caracteres.h"

#include <QTextBoundaryFinder>

int caracteres(const QString& texto) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, texto);
    int n = 0;
    while (f.toNextBoundary() != -1)
        ++n;
    return n;
}
