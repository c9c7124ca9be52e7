// RAW texture files and scrolling the texture with the right button.
#pragma once

#include <cstdint>
#include <vector>

#include "maps/maps.h"

// Shifts by whole texels; nothing wraps.
void ScrollTexture(Maps& maps, int dx, int dy);
