// The 512 x 512 height map of the bump modes.
#pragma once

#include <cstdint>

#include "maps/maps.h"

enum class BumpSource : uint8_t { Random = 0, Texture = 1 };

void BuildBumpMap(Maps& maps, BumpSource source);
