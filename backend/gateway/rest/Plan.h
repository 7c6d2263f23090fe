#pragma once

#include "nucleo/Http.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gateway::rest {

// The table interface's own error codes that more than one stage gives.
namespace codigo {
inline constexpr std::string_view consulta = "PGRST100";   // a malformed query string or name
inline constexpr std::string_view cuerpo = "PGRST102";     // a body that is not the JSON expected
inline constexpr std::string_view ruta = "PGRST125";       // a path that names no table or procedure
inline constexpr std::string_view sinFuncion = "PGRST202"; // no procedure of that name and arguments
} // namespace codigo

enum class Resolucion { Ninguna, Fusionar, Ignorar };

struct Filtro {
    std::string columna;
    std::string operador; // eq neq gt gte lt lte in is
    bool negado = false;
    std::vector<std::string> valores; // one value, several for `in`, null/true/false/unknown for `is`
};

struct Orden {
    std::string columna;
    bool descendente = false;
    std::optional<bool> nulosPrimero;
};

// The rows of a table a request addresses and the columns it wants back. The filters' names are checked
// against the catalogue even where the operation does not use them (an insert).
struct Filas {
    std::string tabla;
    std::vector<std::string> columnas; // empty: every column
    std::vector<Filtro> filtros;
    std::optional<std::int64_t> desplazamiento; // also where a reply's Content-Range starts
    bool unObjeto = false;                      // Accept: application/vnd.pgrst.object+json
};

struct Lectura {
    Filas filas;
    std::vector<Orden> orden;
    std::optional<std::int64_t> limite;
    bool contar = false; // Prefer: count=…
};

struct Insercion {
    Filas filas;
    bool devolverFilas = false; // Prefer: return=representation
    Resolucion resolucion = Resolucion::Ninguna;
    std::vector<std::string> enConflicto;
    std::vector<std::string> columnasCuerpo; // the written columns
    std::string cuerpo;                      // JSON: an array of rows
};

struct Actualizacion {
    Filas filas;
    bool devolverFilas = false;
    std::vector<std::string> columnasCuerpo;
    std::string cuerpo; // JSON: one object
};

struct Borrado {
    Filas filas;
    bool devolverFilas = false;
};

struct Llamada {
    std::string funcion;
    std::vector<std::string> argumentos; // the names given
    std::string cuerpo;                  // JSON: one object of the arguments
    bool unObjeto = false;
};

// What a request asks for, before any name is checked against the database.
using Plan = std::variant<Lectura, Insercion, Actualizacion, Borrado, Llamada>;

// A refused request: the status and the JSON error fields.
struct ErrorRest {
    http::status estado = http::status::bad_request;
    std::string codigo;
    std::string mensaje;
    std::string detalles;
    std::string pista;

    Respuesta respuesta() const { return respuestaError(estado, codigo, mensaje, detalles, pista); }
};

} // namespace gateway::rest
