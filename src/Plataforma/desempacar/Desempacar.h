#pragma once

#include <string>

// Unpacks an update archive (tar, optionally gzip-compressed) into a folder, refusing anything that could
// write outside the application bundle or carry more than plain files, folders and links inside it.
namespace Desempacar {

enum Resultado {
    hecho = 0,
    uso = 1,
    entradaRechazada = 2,
    falloLectura = 3,
    falloEscritura = 4,
};

// The bundle folder every entry must lie in.
inline constexpr const char* paquete = "Pelmaro Social.app";

// Why an entry is refused, or empty when it may be written. `ruta` is the entry's path as stored, `tipo` its
// file type bits (S_IFREG, …), `modo` its permission bits, `enlaceDuro` whether it is a hard link, `destino`
// a symbolic link's target.
std::string motivoRechazo(const std::string& ruta, unsigned tipo, unsigned modo, bool enlaceDuro,
                          const std::string& destino);

// Unpacks `archivo` into `carpeta` (created when missing), changing the process's working folder to it.
// Writes what went wrong to `error`.
Resultado desempacar(const std::string& archivo, const std::string& carpeta, std::string& error);

} // namespace Desempacar
