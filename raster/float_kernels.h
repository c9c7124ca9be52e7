// The four- and eight-lane kernels of the float families: Phong, glass and
// textured Phong. narrow:: holds the baseline build, wide:: the avx2 one.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "maps/maps.h"
#include "raster/phong_common.h"
#include "raster/simd.h"

// The last 2 x 2 texel block of the textured Phong starts here. The lower
// clamp keeps a coordinate that rounding pushed below zero, and lanes past
// the span's end, inside the texture.
constexpr float LastBlock = 510.0f;

namespace narrow {
#include "raster/float_kernels.inc"
}  // namespace narrow

QV_AVX2_BEGIN
namespace wide {
#include "raster/float_kernels.inc"
}  // namespace wide
QV_AVX2_END

// One pixel's light from its unit normal, the vector kernels' formula on
// one lane (see LightGroups).
template <bool Ambient>
inline uint32_t ScalarPixelLight(const PixelLight* lights, const float n[3]) {
    const narrow::LightLanes<Lanes1> lanes(lights);
    const float normal[1][3] = {{n[0], n[1], n[2]}};
    float acc[1][3];
    narrow::LightGroups<Lanes1, Ambient, 1>(lanes, normal, acc);
    return PackPixel(RoundLane(acc[0][0]), RoundLane(acc[0][1]), RoundLane(acc[0][2]));
}
