#include "maps/texture.h"

#include <algorithm>

namespace {
constexpr uint32_t White = 0xFFFFFFFFu;
constexpr uint32_t Red = 0x00FF0000u;  // blue 0, green 0, red 255, fourth byte 0
constexpr int StripeWidth = 16;
}  // namespace

void FillStripes(Maps& maps) {
    uint32_t* texel = maps.TextureImage.data();
    for (int r = 0; r < MapSize; ++r)
        for (int c = 0; c < MapSize; ++c) *texel++ = (c / StripeWidth) % 2 == 0 ? White : Red;
}

void FillXorPattern(Maps& maps) {
    uint32_t* texel = maps.TextureImage.data();
    for (int r = 0; r < MapSize; ++r)
        for (int c = 0; c < MapSize; ++c) *texel++ = static_cast<uint32_t>((r ^ c) & 0xFF) * 0x010101u;
}

void FillWhite(Maps& maps) { std::fill(maps.TextureImage.begin(), maps.TextureImage.end(), White); }
