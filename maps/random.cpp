#include "maps/random.h"

#include <immintrin.h>

int32_t RandomRange(uint16_t& state, int32_t min, int32_t max) {
    // All in 16 bits: the add wraps, the rotate keeps the low 3 bits on top.
    uint16_t s = static_cast<uint16_t>(state + 0x9248);
    s = static_cast<uint16_t>((s >> 3) | (s << 13));
    state = s;
    uint32_t span = static_cast<uint16_t>(max - min);
    uint32_t r = (span * s) >> 16;
    // A negative minimum works through the same wrap, e.g. -1000..999.
    return static_cast<int16_t>(static_cast<uint16_t>(min + static_cast<int32_t>(r)));
}

void RandomiseShadow(Maps& maps, uint16_t seed) {
    uint16_t& state = maps.RandomState;
    state = seed;
    maps.SpotLightPosition[0] = static_cast<float>(RandomRange(state, -1000, 1000));
    maps.SpotLightPosition[1] = static_cast<float>(RandomRange(state, -1000, 1000));
    // c is left as the last normalisation scaled it, so repeated presses tilt the plane further.
    maps.ShadowPlane[0] = static_cast<float>(RandomRange(state, 0, 255)) / 255.0f;
    maps.ShadowPlane[1] = static_cast<float>(RandomRange(state, 0, 255)) / 255.0f;
    NormaliseShadowPlane(maps);
}

void NormaliseShadowPlane(Maps& maps) {
    float* p = maps.ShadowPlane;
    float length2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3];
    // The 12-bit estimate without refinement, as everywhere else in the shading.
    __m128 k = _mm_set1_ps(_mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(length2))));
    _mm_storeu_ps(p, _mm_mul_ps(_mm_loadu_ps(p), k));
}
