#pragma once

#include "nucleo/ConexionBd.h"
#include "rest/Catalogo.h"
#include "rest/Plan.h"

#include <variant>

namespace gateway::rest {

// A key of a body the gateway writes itself: a text column arrives as its text and is escaped here, any
// other column arrives already as JSON.
struct ClaveJson {
    std::string nombre;
    bool texto = false;
};

// One statement whose single row is (body text, rows affected or read, total count or null) — unless
// `filas`: then it returns the rows themselves, one column per key, and the gateway writes the body.
struct Sentencia {
    std::string sql;
    Parametros parametros;
    bool filas = false;
    std::vector<ClaveJson> claves = {};
};

// Plan → SQL. Pure: every name is checked against the catalogue and quoted; every value is a parameter.
std::variant<Sentencia, ErrorRest> construir(const Plan& plan, const Catalogo& catalogo);

} // namespace gateway::rest
