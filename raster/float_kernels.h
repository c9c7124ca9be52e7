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

// The lanes a mask keeps, moved to the front in their order: for each
// movemask, eight lane numbers (Lanes8) and sixteen byte numbers (Lanes4).
// The lanes after the kept ones repeat lane 0.
struct PackOrders {
    uint8_t lanes8[256][8];
    uint8_t bytes4[16][16];
    uint8_t count[256];  // lanes kept
};
inline constexpr PackOrders PackOrderTable = [] {
    PackOrders t{};
    for (int keep = 0; keep < 256; ++keep) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane)
            if (keep >> lane & 1) t.lanes8[keep][n++] = static_cast<uint8_t>(lane);
        t.count[keep] = static_cast<uint8_t>(n);
    }
    for (int keep = 0; keep < 16; ++keep) {
        int n = 0;
        for (int lane = 0; lane < 4; ++lane)
            if (keep >> lane & 1) {
                for (int b = 0; b < 4; ++b) t.bytes4[keep][4 * n + b] = static_cast<uint8_t>(4 * lane + b);
                ++n;
            }
    }
    return t;
}();

inline __m128i PackOrder(Lanes4, int keep) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(PackOrderTable.bytes4[keep]));
}
inline __m128 KeepLanes(__m128 v, __m128i order) {
    return _mm_castsi128_ps(_mm_shuffle_epi8(_mm_castps_si128(v), order));
}
inline __m128i KeepLanes(__m128i v, __m128i order) { return _mm_shuffle_epi8(v, order); }
QV_AVX2 inline __m256i PackOrder(Lanes8, int keep) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PackOrderTable.lanes8[keep])));
}
QV_AVX2 inline __m256 KeepLanes(__m256 v, __m256i order) { return _mm256_permutevar8x32_ps(v, order); }
QV_AVX2 inline __m256i KeepLanes(__m256i v, __m256i order) { return _mm256_permutevar8x32_epi32(v, order); }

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
