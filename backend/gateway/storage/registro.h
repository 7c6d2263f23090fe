#pragma once

#include "nucleo/Servicios.h"

namespace gateway::storage {

// Adds /storage/v1: uploads and public reads.
void registrar(Servicios& s);

} // namespace gateway::storage
