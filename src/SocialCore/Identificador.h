#pragma once

#include <QString>

// Ids made on the client.
namespace Identificador {
// A new record id: a random UUID in lower case, as the backend stores them.
QString nuevo();
// A new in-memory id of a card's slide, link or to-do: a random UUID in upper case, never stored.
QString nuevoSubelemento();
} // namespace Identificador
