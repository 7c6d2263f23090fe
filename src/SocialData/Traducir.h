#pragma once

#include <QString>
#include <exception>

// The fixed Spanish sentence for a failure of the sign-in service, the table service or the network. An error
// reply is matched first on its code (the sign-in service's `error_code`, the table service's SQLSTATE), then
// on the backend's English message (services that send no code, or a code we do not know); a network failure
// by its kind. A failure that matches no rule keeps its own description.
QString traducir(const std::exception& error);
// The text rules alone; empty when no rule matches.
QString traducirTexto(const QString& texto);
// The sentence a person reads for a failure the store shows: the error's own Spanish text (its message, a
// network failure's kind); for an error reply, the network failure's sentence when a relay found the backend
// down, else `traducir`'s, and where no rule knows the backend's own (English) text, the reply's status.
QString describir(const std::exception& error);
// The code rules alone; empty when the code is not one of them.
QString traducirCodigo(const QString& codigo);
// The sentence that asks to wait `segundos` before trying again: the one-minute sentence when the wait is
// about a minute or less, or not known (0); otherwise the wait in minutes, or in hours from two hours on.
QString textoEspera(int segundos);
// The machine-readable code of a backend error reply (ErrorServidor::codigo()); empty for any other failure.
QString codigoDe(const std::exception& error);
