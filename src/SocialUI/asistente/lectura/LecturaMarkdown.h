#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The Markdown the application reads: a line-based set of block rules, and inline emphasis, code, links and
// strikethrough inside each block. Pure text in, plain records out; the views decide how they look. The
// text comes from people and from the model, so nothing here is ever treated as markup of another kind.
namespace LecturaMarkdown {

enum class TipoBloque { encabezado, titulo, cita, casilla, vineta, numerado, parrafo };

struct Bloque {
    TipoBloque tipo = TipoBloque::parrafo;
    // The rest of the line after its marker, untrimmed: what the inline reading gets.
    QString texto;
    // A numbered item's marker as typed (digits, full stop, blank).
    QString marca;
    // A checkbox written "- [x] ".
    bool marcada = false;

    bool operator==(const Bloque&) const = default;
};

// One stretch of text with one style. `enlace` indexes the line's `enlaces`; -1 is no link.
struct Tramo {
    QString texto;
    bool negrita = false;
    bool cursiva = false;
    bool tachado = false;
    bool codigo = false;
    int enlace = -1;

    bool operator==(const Tramo&) const = default;
};

struct Linea {
    QList<Tramo> tramos;
    // Link targets as written; whether one may be opened is for whoever opens it.
    QStringList enlaces;
    // The reading failed and `tramos` holds the text unchanged and unstyled.
    bool fallo = false;

    bool operator==(const Linea&) const = default;
    QString textoPlano() const;
};

// The blocks of a text, one per non-blank line, in order.
QList<Bloque> bloques(const QString& texto);
// The inline reading of one block's text. Never throws: a failure gives the plain text.
Linea enLinea(const QString& texto);

// Spaces of Unicode's space separators and tabs; line breaks and zero-width characters are text.
bool esBlanco(QChar c);

// The deepest nesting of styles and links the reading accepts before it falls back to plain text.
int limiteAnidamiento();
// Tests lower it to reach the fallback; a value below 1 restores the default.
void fijarLimiteAnidamiento(int limite);

} // namespace LecturaMarkdown
