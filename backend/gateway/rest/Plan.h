#pragma once

#include "nucleo/Http.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gateway::rest {

enum class Operacion { Leer, Insertar, Actualizar, Borrar, Llamar };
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

// What a request asks for, before any name is checked against the database.
struct Plan {
    Operacion operacion = Operacion::Leer;
    std::string objeto;                // table, view or function name
    std::vector<std::string> columnas; // empty: every column
    std::vector<Filtro> filtros;
    std::vector<Orden> orden;
    std::optional<std::int64_t> limite;
    std::optional<std::int64_t> desplazamiento;
    bool unObjeto = false;      // Accept: application/vnd.pgrst.object+json
    bool devolverFilas = false; // reads always; writes with Prefer: return=representation
    bool contar = false;        // Prefer: count=…
    Resolucion resolucion = Resolucion::Ninguna;
    std::vector<std::string> enConflicto;
    std::vector<std::string> columnasCuerpo; // the written columns, or the procedure's argument names
    std::string cuerpo;                      // JSON: an array of rows to insert, else one object
};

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
