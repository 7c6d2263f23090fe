#pragma once

#include "nucleo/ConexionBd.h"
#include "rest/Catalogo.h"
#include "rest/Plan.h"

#include <variant>

namespace gateway::rest {

// One statement whose single row is (body text, rows affected or read, total count or null).
struct Sentencia {
    std::string sql;
    Parametros parametros;
};

// Plan → SQL. Pure: every name is checked against the catalogue and quoted; every value is a parameter.
std::variant<Sentencia, ErrorRest> construir(const Plan& plan, const Catalogo& catalogo);

} // namespace gateway::rest
