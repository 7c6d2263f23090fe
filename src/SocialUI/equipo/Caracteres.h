#pragma once

#include <QString>

// How many characters a person sees in `texto` (grapheme clusters, so an accented letter or an emoji is one).
int caracteres(const QString& texto);
