#pragma once

#include <QString>
#include <exception>

// The fixed Spanish sentence for a failure of the sign-in service, the table service or the network, matched
// on the backend's English message (the texts are part of the protocol) and on the kind of network failure. A
// failure that matches no rule keeps its own description.
QString traducir(const std::exception& error);
// The same rules on a plain text; empty when no rule matches.
QString traducirTexto(const QString& texto);
