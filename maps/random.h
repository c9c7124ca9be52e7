// The 16-bit generator and the spot-light settings it redraws.
#pragma once

#include <cstdint>

#include "maps/maps.h"

// Advances the state once; a value in min..max-1.
int32_t RandomRange(uint16_t& state, int32_t min, int32_t max);
void RandomiseShadow(Maps& maps, uint16_t seed);
void NormaliseShadowPlane(Maps& maps);
