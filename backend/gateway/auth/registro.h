#pragma once

#include "nucleo/Servicios.h"

namespace gateway::auth {

// Adds /auth/v1 to the router and starts the mail delivery loop.
void registrar(Servicios& s);

} // namespace gateway::auth
