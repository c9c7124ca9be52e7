#include "maps/lights.h"

void NormaliseLights(Maps&) {}
void NormalisePixelLights(Maps&) {}
uint32_t LightColour(const LightSource&, float) { return 0; }
void BuildLightMap(Maps&) {}
void BuildEnvironmentMap(Maps&) {}
void RandomiseLights(Maps&, uint16_t) {}
