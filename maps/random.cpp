#include "maps/random.h"

int32_t RandomRange(uint16_t&, int32_t min, int32_t) { return min; }
void RandomiseShadow(Maps&, uint16_t) {}
void NormaliseShadowPlane(Maps&) {}
