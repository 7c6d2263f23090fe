#pragma once

#include "Plataforma/vistas/Apariencia.h"
#include "SocialCore/ColorProyecto.h"
#include "SocialCore/EstadoPub.h"

// The colour of each card state, in board order: gray, orange, purple, yellow, green, blue, teal.
Apariencia::Color colorDe(EstadoPub estado);
// The colour a project is painted in.
Apariencia::Color colorDe(ColorProyecto color);
