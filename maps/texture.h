// The 512 x 512 surface texture.
#pragma once

#include <cstdint>
#include <vector>

#include "maps/maps.h"

void FillStripes(Maps& maps);
void FillXorPattern(Maps& maps);
void FillWhite(Maps& maps);

// Shifts by whole texels, rows first; texels that nothing is copied into
// keep their values and nothing wraps. A step of 512 or more along an axis
// copies nothing along it.
void ScrollTexture(Maps& maps, int dx, int dy);
