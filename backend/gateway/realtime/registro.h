#pragma once

#include "nucleo/Servicios.h"

namespace gateway::realtime {

// Adds /realtime/v1/websocket.
void registrar(Servicios& s);

} // namespace gateway::realtime
