/*
 * Turns three coloured lights into two 512 x 512 colour tables. Both builders widen each light's
 * colours once, work out a brightness per texel, shade four texels at a time through the same
 * colour formula, and keep the brightest value per channel where lights overlap. They use the
 * directions as stored, so the normalising step has to come before them. Redrawing the lights
 * leaves raw directions and stale maps, so normalising and building must follow it.
 */
#include "maps/lights.h"

#include <immintrin.h>

#include <cmath>

#include "maps/random.h"

namespace {

// A light whose drawn direction had zero length (or became NaN) lights nothing.
bool HasDirection(const LightSource& light) {
    const float* d = light.direction;
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 0.0f;
}

// The per-channel constants of one light, widened once per map build.
struct ColourTerms {
    // Per channel: a is diffuse, b ambient, c highlight and sum their total, the divisor. Each
    // value fills both lanes, ready for two brightnesses at a time.
    __m128d a[3], b[3], c[3], sum[3];
    bool power64;
};

ColourTerms MakeTerms(const LightSource& light) {
    ColourTerms t;
    for (int k = 0; k < 3; ++k) {
        double a = light.diffuse[k], b = light.ambient[k], c = light.highlight[k];
        t.a[k] = _mm_set1_pd(a);
        t.b[k] = _mm_set1_pd(b);
        t.c[k] = _mm_set1_pd(c);
        t.sum[k] = _mm_set1_pd(a + b + c);
    }
    // The value 255 selects the 64th power; every other value means the 8th.
    t.power64 = light.exponentSelector == 255;
    return t;
}

__m128d Highlight(__m128d x, bool power64) {
    __m128d s = _mm_mul_pd(x, x);
    s = _mm_mul_pd(s, s);
    s = _mm_mul_pd(s, s);
    if (power64) {
        s = _mm_mul_pd(s, s);
        s = _mm_mul_pd(s, s);
        s = _mm_mul_pd(s, s);
    }
    return s;
}

// C * (B + A*d + C*s) / (A + B + C) in double for each channel, rounded to
// nearest even; four brightnesses at once, packed blue, green, red.
__m128i LightColour4(const ColourTerms& t, __m128 d) {
    __m128d x[2] = {_mm_cvtps_pd(d), _mm_cvtps_pd(_mm_movehl_ps(d, d))};
    __m128d s[2] = {Highlight(x[0], t.power64), Highlight(x[1], t.power64)};
    __m128i packed = _mm_setzero_si128();
    for (int k = 0; k < 3; ++k) {
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            __m128d v = _mm_add_pd(_mm_add_pd(t.b[k], _mm_mul_pd(t.a[k], x[h])), _mm_mul_pd(t.c[k], s[h]));
            // With A 100, B 50 and C 200, brightness 1 gives 200 * 350 / 350 = 200, the highlight
            // colour itself, and brightness 0 gives 200 * 50 / 350, rounded to 29.
            v = _mm_div_pd(_mm_mul_pd(t.c[k], v), t.sum[k]);
            half[h] = _mm_cvtpd_epi32(v);
        }
        // Each conversion leaves its two integers in the low half, so joining the low halves
        // restores the order of the four lanes.
        __m128i v = _mm_unpacklo_epi64(half[0], half[1]);
        // Only matters for out-of-range words; an all-zero light gives NaN, which converts negative.
        v = _mm_min_epi32(_mm_max_epi32(v, _mm_setzero_si128()), _mm_set1_epi32(255));
        // Blue lands in the lowest byte, then green, then red; the fourth byte stays zero.
        packed = _mm_or_si128(packed, _mm_sll_epi32(v, _mm_cvtsi32_si128(8 * k)));
    }
    return packed;
}

// Scales by the approximate reciprocal square root, so the length comes out near 1, not exactly 1.
// The negated test leaves a zero or NaN vector as it was.
void Normalise(float* v, int lanes) {
    float length2 = 0.0f;
    for (int i = 0; i < lanes; ++i) length2 += v[i] * v[i];
    if (!(length2 > 0.0f)) return;
    float k = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(length2)));
    for (int i = 0; i < lanes; ++i) v[i] *= k;
}

// Has to match the number of entries in LightTable, which the builders index with it.
constexpr int Lights = 3;

}  // namespace

void NormaliseLights(Maps& maps) {
    for (LightSource& light : maps.LightTable) Normalise(light.direction, 3);
}

// Unlike the other table, the fourth component counts towards the length and is scaled too. The
// aligned load and store rely on PixelLight's 16-byte alignment.
void NormalisePixelLights(Maps& maps) {
    for (PixelLight& light : maps.PixelLightTable) {
        __m128 v = _mm_load_ps(light.direction);
        __m128 sq = _mm_mul_ps(v, v);
        // x^2 + y^2 + z^2 + w^2 in that order, into every lane.
        __m128 sum = _mm_add_ss(_mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_shuffle_ps(sq, sq, 2)),
                                _mm_shuffle_ps(sq, sq, 3));
        if (!(_mm_cvtss_f32(sum) > 0.0f)) continue;
        sum = _mm_shuffle_ps(sum, sum, 0);
        _mm_store_ps(light.direction, _mm_mul_ps(v, _mm_rsqrt_ps(sum)));
    }
}

// Shades one brightness in all four lanes and takes the lowest, so a single colour rounds exactly
// as the map's texels do.
uint32_t LightColour(const LightSource& light, float d) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(LightColour4(MakeTerms(light), _mm_set1_ps(d))));
}

// A texel stands for the direction x = (column - 256) / 256, y = (row - 256) / 256, with z derived
// from them; its brightness is the dot product with each light. The centre texel is (0, 0, -1), so
// only lights with a negative z reach it.
void BuildLightMap(Maps& maps) {
    ColourTerms terms[Lights];
    bool lit[Lights];
    for (int l = 0; l < Lights; ++l) {
        terms[l] = MakeTerms(maps.LightTable[l]);
        lit[l] = HasDirection(maps.LightTable[l]);
    }
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps(-0.0f);
    uint32_t* out = maps.LightMap.data();
    for (int r = 0; r < MapSize; ++r) {
        float y = static_cast<float>(r - 256) / 256.0f;
        __m128 yy = _mm_set1_ps(y * y);
        __m128 dyy[Lights];
        // The y share of the dot product is the same along a row, so it is worked out once here.
        for (int l = 0; l < Lights; ++l) dyy[l] = _mm_set1_ps(maps.LightTable[l].direction[1] * y);
        for (int c = 0; c < MapSize; c += 4) {
            __m128 x = _mm_div_ps(_mm_setr_ps(float(c - 256), float(c - 255), float(c - 254), float(c - 253)),
                                  _mm_set1_ps(256.0f));
            // Outside the unit circle the absolute value mirrors the sphere.
            __m128 z2 = _mm_andnot_ps(signBit, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(x, x), yy), one));
            // Flipping the sign makes z point towards negative values, the side on which
            // RandomiseLights places its lights.
            __m128 z = _mm_xor_ps(signBit, _mm_sqrt_ps(z2));
            __m128i acc = _mm_setzero_si128();
            for (int l = 0; l < Lights; ++l) {
                if (!lit[l]) continue;
                const float* dir = maps.LightTable[l].direction;
                __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(dir[0]), x), dyy[l]),
                                      _mm_mul_ps(_mm_set1_ps(dir[2]), z));
                // Both bounds strict: a head-on d of exactly 1 contributes nothing.
                __m128 inside = _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_cmplt_ps(d, one));
                if (_mm_movemask_ps(inside) == 0) continue;
                // Lanes outside the bounds were shaded along with the others; the mask turns them
                // black so that they cannot win the maximum.
                __m128i colour = _mm_and_si128(LightColour4(terms[l], d), _mm_castps_si128(inside));
                acc = _mm_max_epu8(acc, colour);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * MapSize + c), acc);
        }
    }
}

// Each light paints a spot centred at column 256 + 256 * x and row 256 + 256 * y: direction (0.5,
// 0) puts it at column 384, row 256. The z component plays no part beyond the zero-length test.
void BuildEnvironmentMap(Maps& maps) {
    ColourTerms terms[Lights];
    bool lit[Lights];
    // Each spot's column offset depends on the column only, its row offset on the row only.
    alignas(16) int32_t spotU[Lights][MapSize];
    for (int l = 0; l < Lights; ++l) {
        const LightSource& light = maps.LightTable[l];
        terms[l] = MakeTerms(light);
        lit[l] = HasDirection(light);
        for (int c = 0; c < MapSize; ++c)
            spotU[l][c] = lit[l] ? static_cast<int32_t>(std::nearbyint(float(c - 256) - 256.0f * light.direction[0])) : 0;
    }
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 radius = _mm_set1_ps(256.0f), fade = _mm_set1_ps(1.05f), perTexel = _mm_set1_ps(1.0f / 256.0f);
    const __m128i beyond = _mm_set1_epi32(257), opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    uint32_t* out = maps.EnvironmentMap.data();
    for (int r = 0; r < MapSize; ++r) {
        bool active[Lights];
        __m128i vv[Lights];
        for (int l = 0; l < Lights; ++l) {
            int v = lit[l] ? static_cast<int>(std::nearbyint(float(r - 256) - 256.0f * maps.LightTable[l].direction[1])) : 0;
            // A row more than 256 from the centre cannot meet the spot, so the light is skipped
            // for the whole row.
            active[l] = lit[l] && v >= -256 && v <= 256;
            vv[l] = _mm_set1_epi32(v * v);
        }
        for (int c = 0; c < MapSize; c += 4) {
            __m128i acc = _mm_setzero_si128();
            for (int l = 0; l < Lights; ++l) {
                if (!active[l]) continue;
                __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(&spotU[l][c]));
                // Keeps offsets of -256 to 256, so the painted area is a square. In its corners
                // the distance exceeds 256 and the brightness clamps to 0, which still leaves the
                // ambient share of the colour.
                __m128i inside = _mm_cmpgt_epi32(beyond, _mm_abs_epi32(u));
                if (_mm_movemask_epi8(inside) == 0) continue;
                __m128 distance = _mm_sqrt_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_mullo_epi32(u, u), vv[l])));
                // Multiplying by 1/256 is the exact division by 256.
                __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(radius, distance), fade), perTexel);
                // The 1.05 factor passes 1 near the centre, so texels up to 12 away get full
                // brightness; at 13 it is about 0.997.
                t = _mm_max_ps(_mm_min_ps(t, one), zero);
                __m128i colour = _mm_and_si128(LightColour4(terms[l], t), inside);
                acc = _mm_max_epu8(acc, colour);
            }
            // The fourth byte is set even where no spot reaches, unlike in the light map.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * MapSize + c), _mm_or_si128(acc, opaque));
        }
    }
}

void RandomiseLights(Maps& maps, uint16_t seed) {
    uint16_t& state = maps.RandomState;
    state = seed;
    // One fixed order of draws, so that one seed gives one table.
    for (LightSource& light : maps.LightTable) {
        // The upper bound is never drawn, so x and y run from -1 to 0.9975, and z below from
        // -1.998 to 0.
        light.direction[0] = static_cast<float>(RandomRange(state, 0, 800) - 400) / 400.0f;
        light.direction[1] = static_cast<float>(RandomRange(state, 0, 800) - 400) / 400.0f;
        light.direction[2] = static_cast<float>(-RandomRange(state, 0, 1000)) / 500.0f;
        // The unused fourth word takes a draw as well; leaving it out would shift every later draw
        // and change the table a seed gives.
        for (int k = 0; k < 4; ++k) light.highlight[k] = static_cast<uint16_t>(RandomRange(state, 220, 255));
        for (int k = 0; k < 3; ++k) light.diffuse[k] = static_cast<uint16_t>(RandomRange(state, 100, light.highlight[k]));
        // Each bound is the value drawn before it, so ambient < diffuse < highlight in every
        // channel and the divisor in the colour formula is never zero.
        for (int k = 0; k < 3; ++k) light.ambient[k] = static_cast<uint16_t>(RandomRange(state, 1, light.diffuse[k]));
    }
}
