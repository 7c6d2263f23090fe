#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {
class ConexionBd;
}

namespace gateway::rest {

struct Columna {
    std::string nombre;
    std::string tipo; // as format_type() writes it, usable in a cast
};

struct Relacion {
    std::vector<Columna> columnas;
    std::vector<std::string> clavePrimaria;

    const Columna* columna(std::string_view nombre) const;
};

struct Funcion {
    std::vector<Columna> argumentos; // the input arguments in order
    int conDefecto = 0;              // how many of the last arguments have defaults
    bool devuelveConjunto = false;
    bool devuelveNada = false; // void
};

// The tables, views, columns and procedures of the exposed schema `public`.
class Catalogo {
public:
    static Catalogo cargar(ConexionBd& conexion);

    const Relacion* relacion(std::string_view nombre) const;
    // The procedure of that name whose arguments match the given names (all required ones present).
    const Funcion* funcion(std::string_view nombre, const std::vector<std::string>& argumentos) const;

    std::map<std::string, Relacion, std::less<>> relaciones;
    std::multimap<std::string, Funcion, std::less<>> funciones;
};

} // namespace gateway::rest
