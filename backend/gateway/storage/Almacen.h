#pragma once

#include "nucleo/Http.h"
#include "storage/Ruta.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace gateway::storage {

// The bytes of stored objects under one root folder: <root>/<bucket>/<path>. Paths reach it only
// after Ruta has checked them.
class Almacen {
public:
    explicit Almacen(std::filesystem::path raiz);

    // An object's path runs through another object ("a" then "a/b.png"), or is a folder of others.
    struct Choque : std::runtime_error {
        Choque() : std::runtime_error("the path collides with another object") {}
    };

    // Writes to a temporary file beside the target and renames it into place, so a reader never
    // sees half an object. Throws Choque for a path that collides, std::runtime_error on other
    // failures.
    void guardar(const Ruta& ruta, const std::string& datos) const;

    // The object's file, open for reading, with its size; nothing when it is missing or not a
    // regular file.
    std::optional<CuerpoArchivo> abrir(const Ruta& ruta) const;

private:
    std::filesystem::path archivo(const Ruta& ruta) const;

    std::filesystem::path raiz_;
};

} // namespace gateway::storage
