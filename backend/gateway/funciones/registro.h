#pragma once

#include "nucleo/Servicios.h"

namespace gateway::funciones {

// Adds /functions/v1/social.
void registrar(Servicios& s);

} // namespace gateway::funciones
