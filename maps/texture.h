// The 512 x 512 surface texture.
#pragma once

#include <cstdint>
#include <vector>

#include "maps/maps.h"

void FillStripes(Maps& maps);
void FillXorPattern(Maps& maps);
void FillWhite(Maps& maps);
