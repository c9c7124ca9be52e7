// The tables as the program starts with them.
#pragma once

#include "maps/bump.h"
#include "maps/maps.h"

// Normalises the lights, builds the light, environment and bump maps and
// lays the stripes on as the texture.
void PrepareMaps(Maps& maps, BumpSource bumps);
