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

// One pixel's light from its unit normal, as the vector kernels must match
// it: per channel the brightest of the three pixel lights, each light's
// diffuse and eighth-power specular (and, for glass, its ambient) capped at
// 255.
template <bool Ambient>
inline uint32_t ScalarPixelLight(const PixelLight* lights, const float n[3]) {
    float acc[3] = {0.0f, 0.0f, 0.0f};
    for (int l = 0; l < 3; ++l) {
        const float* dir = lights[l].direction;
        const float d = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
        const float d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
        for (int i = 0; i < 3; ++i) {
            float c = d * lights[l].diffuse[i] + d8 * lights[l].specular[i];
            if constexpr (Ambient) c += lights[l].ambient[i];
            acc[i] = MaxLane(acc[i], MinLane(c, 255.0f));
        }
    }
    return PackPixel(RoundLane(acc[0]), RoundLane(acc[1]), RoundLane(acc[2]));
}

namespace narrow {
#include "raster/float_kernels.inc"
}  // namespace narrow

QV_AVX2_BEGIN
namespace wide {
#include "raster/float_kernels.inc"
}  // namespace wide
QV_AVX2_END
