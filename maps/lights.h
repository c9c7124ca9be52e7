// Light tables, the light map and the environment map.
#pragma once

#include <cstdint>

#include "maps/maps.h"

void NormaliseLights(Maps& maps);
void NormalisePixelLights(Maps& maps);
// Packed blue, green, red for a brightness d in [0, 1].
uint32_t LightColour(const LightSource& light, float d);
void BuildLightMap(Maps& maps);
void BuildEnvironmentMap(Maps& maps);
// Reseeds from the time-stamp counter's low bits, then draws new lights.
void RandomiseLights(Maps& maps, uint16_t seed);
