#pragma once

#include <QString>

// Text people and the model write may hold a word wider than any column: a hashtag, a link, an address. A
// wrapped label breaks lines only between words, so such a word sets the label's least width (widening its
// column) and is cut at the label's edge. `partible` puts a zero-width space between the letters of every
// word longer than `kLetras`, so that the label breaks the line anywhere inside it and needs no more width
// than `kLetras` letters. Words of ordinary prose are left whole.
namespace Partir {
constexpr int kLetras = 20;
QString partible(const QString& texto);
// `texto` without the spaces `partible` put in (what a copy from such a label must hold).
QString entero(const QString& texto);
} // namespace Partir
