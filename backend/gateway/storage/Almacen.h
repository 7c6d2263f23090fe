#pragma once

#include "nucleo/Http.h"
#include "storage/Ruta.h"

#include <filesystem>
#include <optional>
#include <string>

namespace gateway::storage {

// The bytes of stored objects under one root folder: <root>/<bucket>/<path>. Paths reach it only
// after Ruta has checked them.
class Almacen {
public:
    explicit Almacen(std::filesystem::path raiz);

    // Writes to a temporary file beside the target and renames it into place, so a reader never
    // sees half an object. Throws std::runtime_error on failure.
    void guardar(const Ruta& ruta, const std::string& datos) const;

    // The object's file, open for reading, with its size; nothing when it is missing or not a
    // regular file.
    std::optional<CuerpoArchivo> abrir(const Ruta& ruta) const;

private:
    std::filesystem::path archivo(const Ruta& ruta) const;

    std::filesystem::path raiz_;
};

} // namespace gateway::storage
