#pragma once

#include <QString>

// Writes the bundle folder `paquete` into a gzip-compressed tar archive whose entries all lie under
// "Pelmaro Social.app/", keeping modes and links as they are. Empty on success, else what failed.
QString archivar(const QString& paquete, const QString& salida);
