// The 512 x 512 height map of the bump modes.
#pragma once

#include <cstdint>

#include "maps/maps.h"

enum class BumpSource : uint8_t { Random = 0, Texture = 1 };

// Fills the heights from the source, then smooths them four times.
void BuildBumpMap(Maps& maps, BumpSource source);

// The two steps of a build: the raw heights, and one in-place smoothing pass.
void FillBumpHeights(Maps& maps, BumpSource source);
void SmoothBumpHeights(uint8_t* heights);
