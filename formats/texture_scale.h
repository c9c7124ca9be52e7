// Any picture to the 512 x 512 texture: a box filter along an axis that
// shrinks, bilinear along one that grows, so that a picture of exactly
// 512 x 512 comes through unchanged.
#pragma once

#include <cstdint>

#include "formats/image.h"

// Fills all TextureSide x TextureSide texels, fourth byte 0. False only when memory runs out.
bool ScaleToTexture(const RgbImage& image, uint32_t* texels);
