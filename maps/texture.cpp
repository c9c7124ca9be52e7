/*
 * Overwrites the shared texture with one of three patterns, or shifts its present contents in
 * place. The texels are one row-major array, so a vertical shift is a single block move and a
 * horizontal one a move per row.
 */
#include "maps/texture.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t White = 0xFFFFFFFFu;
constexpr uint32_t Red = 0x00FF0000u;  // blue 0, green 0, red 255, fourth byte 0
constexpr int StripeWidth = 16;
}  // namespace

// Columns 0 to 15 are white, 16 to 31 red, and so on to a red stripe at the right edge.
void FillStripes(Maps& maps) {
    uint32_t* texel = maps.TextureImage.data();
    for (int r = 0; r < MapSize; ++r)
        for (int c = 0; c < MapSize; ++c) *texel++ = (c / StripeWidth) % 2 == 0 ? White : Red;
}

void FillXorPattern(Maps& maps) {
    uint32_t* texel = maps.TextureImage.data();
    // Row 3, column 5 gives 6, and the multiplication copies it into three bytes: 0x060606, a
    // grey.
    for (int r = 0; r < MapSize; ++r)
        for (int c = 0; c < MapSize; ++c) *texel++ = static_cast<uint32_t>((r ^ c) & 0xFF) * 0x010101u;
}

void FillWhite(Maps& maps) { std::fill(maps.TextureImage.begin(), maps.TextureImage.end(), White); }

void ScrollTexture(Maps& maps, int dx, int dy) {
    uint32_t* t = maps.TextureImage.data();
    // Copying in the order that reads every source before it is overwritten
    // is exactly a memmove of the overlapping range.
    if (dy > 0 && dy < MapSize)
        std::memmove(t, t + MapSize * dy, sizeof(uint32_t) * MapSize * (MapSize - dy));
    else if (dy < 0 && -dy < MapSize)
        std::memmove(t + MapSize * -dy, t, sizeof(uint32_t) * MapSize * (MapSize + dy));
    // A positive dx moves the picture left; moving row by row keeps texels from spilling into the
    // neighbouring row.
    if (dx > 0 && dx < MapSize) {
        for (int row = 0; row < MapSize; ++row)
            std::memmove(t + MapSize * row, t + MapSize * row + dx, sizeof(uint32_t) * (MapSize - dx));
    } else if (dx < 0 && -dx < MapSize) {
        for (int row = 0; row < MapSize; ++row)
            std::memmove(t + MapSize * row - dx, t + MapSize * row, sizeof(uint32_t) * (MapSize + dx));
    }
}
