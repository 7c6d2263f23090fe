#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace gateway::storage {

// A multipart/form-data upload: its text fields and its one file part.
struct Formulario {
    std::map<std::string, std::string> campos;
    std::string tipoArchivo;  // the file part's Content-Type, empty when it gave none
    std::string_view archivo; // inside the body it was read from
};

// The boundary of a multipart/form-data Content-Type, or nothing for any other type.
std::optional<std::string> fronteraDe(std::string_view contentType);

// Splits the body; nothing when it is malformed or holds no file part (a part with a filename or
// a Content-Type of its own is the file).
std::optional<Formulario> leerFormulario(std::string_view cuerpo, std::string_view frontera);

} // namespace gateway::storage
