#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>
#include <vector>

class QIODevice;

// Cuts the body of a table read (a JSON array of rows) into pieces of whole rows, each a JSON array of its
// own, as the bytes arrive, so that each piece can be parsed while the rest is still on the way. Only the
// top-level commas are looked for (strings and nesting are followed across the boundaries of the bytes
// handed in); the rows themselves are left to the parser.
class TrozosJson {
public:
    struct Trozo {
        QByteArray json;       // "[row,row,…]"
        qsizetype primera = 0; // the index of its first row in the whole array
    };

    // Pieces of about `tamano` bytes each (at least one row each).
    explicit TrozosJson(qsizetype tamano);

    // Takes the next bytes of the body; the pieces they complete. The whole rows among them go out at once
    // when they make an eighth of a piece, so that little is left to read after the last byte.
    QList<Trozo> agregar(QByteArrayView bytes);
    // The same with what `origen` has to read, read straight into the pending piece: a large body is copied
    // once on its way to the pieces.
    QList<Trozo> leerDe(QIODevice& origen);
    // After the last byte: the pieces left. A body that does not begin as an array is handed back whole as
    // one piece, so that its parse reports what it is; none when it began as an array but is no well-formed
    // one (a bracket too many or too few, an unclosed text, an empty row, bytes after the end).
    std::optional<QList<Trozo>> terminar();
    // The bytes of a piece once read, to hold another: fresh pages cost more than the bytes copied into
    // them.
    void devolver(QByteArray&& trozo);

    // A whole body at once. What is no well-formed array stays one piece, so that its parse reports the
    // fault.
    static QList<Trozo> partir(const QByteArray& cuerpo, qsizetype tamano);

private:
    enum class Estado { inicio, arreglo, fin, entero, roto };

    // `llenar(destino, maximo)` puts up to `maximo` next bytes of the body at `destino` and says how many.
    template <typename Llenar> QList<Trozo> tomar(Llenar llenar);
    // Follows the bytes of `pendiente_` not yet looked at.
    void escanear(QList<Trozo>& r);
    // Follows the 64 bytes at `d` (no backslash among them, none before them pending) at once, up to a byte
    // the byte-wise scan must handle: its offset, or 64 when the block is done.
    int escanearBloque(const char* d);
    void romper();
    // Cuts the pending piece; `siguiente` begins the next one.
    Trozo cortar(QByteArray siguiente);
    // An empty buffer for a piece.
    QByteArray nuevo();
    // Cuts at the top-level comma at `coma` in `pendiente_`, keeping what follows it.
    Trozo cortarEn(qsizetype coma);

    qsizetype tamano_;
    std::vector<QByteArray> libres_;
    Estado estado_ = Estado::inicio;
    QByteArray pendiente_;      // "[" and the rows since the last cut (the whole body while `entero`)
    qsizetype escaneado_ = 0;   // how much of `pendiente_` has been looked at
    qsizetype filas_ = 0;       // rows in the pieces already cut
    qsizetype filasAqui_ = 0;   // rows of the pending piece ended by a comma
    qsizetype coma_ = -1;       // where in `pendiente_` the last of them ends
    int profundidad_ = 0;       // nesting below the top-level array
    bool enTexto_ = false;      // inside a string
    bool escape_ = false;       // the last byte was a backslash inside a string
    bool conContenido_ = false; // the current row has more than whitespace
    bool trasComa_ = false;     // the current row follows a comma
};
