#include "maps/bump.h"

#include "maps/random.h"

void FillBumpHeights(Maps& maps, BumpSource source) {
    uint8_t* height = maps.BumpMap.data();
    if (source == BumpSource::Random) {
        // No reseed: consecutive builds continue the sequence and differ.
        for (int i = 0; i < MapTexels; ++i) height[i] = static_cast<uint8_t>(RandomRange(maps.RandomState, 0, 255));
        return;
    }
    const uint32_t* texel = maps.TextureImage.data();
    for (int i = 0; i < MapTexels; ++i) {
        uint32_t t = texel[i];
        height[i] = static_cast<uint8_t>(((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3);
    }
}

void SmoothBumpHeights(uint8_t* h) {
    // Neighbours wrap through the linear index: column 0's left neighbour is
    // the previous row's last column, row 0's upper neighbour is row 511.
    // In place, so the left and upper neighbours already hold this pass's values.
    // The left value is carried in a register rather than reloaded from the byte just stored.
    constexpr int Mask = MapTexels - 1;
    int left = h[Mask];
    for (int i = 0; i < MapTexels; ++i) {
        left = (left + h[(i + 1) & Mask] + h[(i - MapSize) & Mask] + h[(i + MapSize) & Mask]) >> 2;
        h[i] = static_cast<uint8_t>(left);
    }
}

void BuildBumpMap(Maps& maps, BumpSource source) {
    FillBumpHeights(maps, source);
    for (int pass = 0; pass < 4; ++pass) SmoothBumpHeights(maps.BumpMap.data());
}
