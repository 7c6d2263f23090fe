#pragma once

#include <QByteArray>
#include <QList>

// Cuts the body of a table read (a JSON array of rows) into pieces of whole rows, each a JSON array of its
// own, so that the pieces parse on several threads. Only the top-level commas are looked for (strings and
// nesting are followed); the rows themselves are left to the parser. A body that does not look like an array,
// or whose brackets do not balance, stays one piece, and its parse reports the fault.
class TrozosJson {
public:
    struct Trozo {
        QByteArray json;       // "[row,row,…]"
        qsizetype primera = 0; // the index of its first row in the whole array
    };

    // Pieces of about `tamano` bytes each (at least one row each).
    static QList<Trozo> partir(const QByteArray& cuerpo, qsizetype tamano);
};
