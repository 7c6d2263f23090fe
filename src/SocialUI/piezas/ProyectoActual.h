#pragma once

#include "SocialCore/Proyecto.h"

#include <optional>

class Store;

// The current project: the first loaded project whose id is the store's `proyectoID`; none without one.
std::optional<Proyecto> proyectoActual(const Store& store);
