#pragma once

#include "nucleo/Servicios.h"

namespace gateway::rest {

// Adds /rest/v1: the tables, views and procedures of the schema `public`.
void registrar(Servicios& servicios);

} // namespace gateway::rest
