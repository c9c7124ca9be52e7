// Double texture: each pixel is the texture texel times the environment
// texel, channel by channel, >> 8, with a fourth byte of 255.
//
// Depth and the four map coordinates are 24.8. The coordinates enter as
// unsigned words and their steps are rounded to nearest (per row from a
// single-precision reciprocal, per pixel from a single-precision quotient);
// the depth steps truncate.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "maps/maps.h"
#include "raster/fixed_point.h"
#include "raster/textured_spans.h"

namespace {

// Arithmetic shifts, then the low 18 bits: a coordinate past 511 runs into
// the next row and the last texel wraps to the first.
inline uint32_t TexelIndex(int32_t u, int32_t v) {
    return (static_cast<uint32_t>(v >> 8) * 512 + static_cast<uint32_t>(u >> 8)) & 0x3FFFF;
}

inline uint32_t Blend(uint32_t texel, uint32_t env) {
    uint32_t pixel = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        uint32_t product = ((texel >> (8 * k)) & 0xFF) * ((env >> (8 * k)) & 0xFF);
        pixel |= (product >> 8) << (8 * k);
    }
    return pixel;
}

inline __m128i Texels4(const uint32_t* map, __m128i u, __m128i v) {
    return Gather4(map, _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(v, 8), 9), _mm_srai_epi32(u, 8)),
                                      _mm_set1_epi32(0x3FFFF)));
}

inline __m128i Blend4(const uint32_t* texture, const uint32_t* environment, const __m128i* v) {
    const __m128i zero = _mm_setzero_si128();
    __m128i env = Texels4(environment, v[DtEnvU], v[DtEnvV]);
    __m128i tex = Texels4(texture, v[DtTexU], v[DtTexV]);
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(tex, zero), _mm_unpacklo_epi8(env, zero));
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(tex, zero), _mm_unpackhi_epi8(env, zero));
    return _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)),
                        _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

__attribute__((target("avx2"))) inline __m256i Texels8(const uint32_t* map, __m256i u, __m256i v) {
    return Gather8(map, _mm256_and_si256(
                            _mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(v, 8), 9), _mm256_srai_epi32(u, 8)),
                            _mm256_set1_epi32(0x3FFFF)));
}

__attribute__((target("avx2"))) inline __m256i Blend8(const uint32_t* texture, const uint32_t* environment,
                                                      const __m256i* v) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i env = Texels8(environment, v[DtEnvU], v[DtEnvV]);
    __m256i tex = Texels8(texture, v[DtTexU], v[DtTexV]);
    // In-lane unpack and pack keep the pixel order.
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(tex, zero), _mm256_unpacklo_epi8(env, zero));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(tex, zero), _mm256_unpackhi_epi8(env, zero));
    return _mm256_or_si256(_mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)),
                           _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

struct DoubleTextureKernel {
    static constexpr int K = DtCount, Depth = DtDepth;
    const uint32_t* texture;
    const uint32_t* environment;
    uint32_t Pixel(const int32_t* value) const {
        return Blend(texture[TexelIndex(value[DtTexU], value[DtTexV])],
                     environment[TexelIndex(value[DtEnvU], value[DtEnvV])]);
    }
    __m128i Pixels4(const __m128i* v) const { return Blend4(texture, environment, v); }
    __attribute__((target("avx2"))) __m256i Pixels8(const __m256i* v) const { return Blend8(texture, environment, v); }
};

inline void Span(SpanPath path, int y, int xa, const int32_t* va, int xb, const int32_t* vb, const RasterContext& c) {
    auto steps = [](const int32_t* difference, int n, int32_t* step) {
        step[DtDepth] = difference[DtDepth] / n;
        // The four coordinates: single-precision quotients rounded to nearest even.
        __m128 q = _mm_div_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(difference + DtTexU))),
                              _mm_set1_ps(static_cast<float>(n)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(step + DtTexU), _mm_cvtps_epi32(q));
    };
    const DoubleTextureKernel kernel{SurfaceTexture(c), c.maps->EnvironmentMap.data()};
    TexturedSpan(path, y, xa, va, xb, vb, c, kernel, steps);
}

}  // namespace

void DoubleTextureSpan(SpanPath path, int y, SpanEnd<DtCount> a, SpanEnd<DtCount> b, const RasterContext& c) {
    Span(path, y, a.x, a.value, b.x, b.value, c);
}

void DoubleTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c) {
    VertexSetup v[3] = {t.v[0], t.v[1], t.v[2]};
    SortByRow(v);
    // The span values (the depth word, then the map coordinates as unsigned
    // words), then the column.
    constexpr int Column = DtCount;
    int32_t y[3], word[3][DtCount + 1], start[3][DtCount + 1];
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(v[i].point);
        word[i][DtDepth] = v[i].depthWord;
        word[i][DtTexU] = static_cast<uint16_t>(v[i].tex.u);
        word[i][DtTexV] = static_cast<uint16_t>(v[i].tex.v);
        word[i][DtEnvU] = static_cast<uint16_t>(v[i].env.u);
        word[i][DtEnvV] = static_cast<uint16_t>(v[i].env.v);
        word[i][Column] = PointColumn(v[i].point);
        for (int k = 0; k <= DtCount; ++k) start[i][k] = Fixed8::From(word[i][k]);
    }
    auto steps = [&](int from, int to, int32_t dy, int32_t* step) {
        const int32_t truncated[2] = {start[to][Column] - start[from][Column],
                                      start[to][DtDepth] - start[from][DtDepth]};
        int32_t quotient[2];
        DivideTruncating<2>(truncated, dy, quotient);
        step[Column] = quotient[0];
        step[DtDepth] = quotient[1];
        const float reciprocal = 1.0f / static_cast<float>(dy);
        for (int k = DtTexU; k < DtCount; ++k)
            step[k] = static_cast<int32_t>(
                std::nearbyint(static_cast<float>((word[to][k] - word[from][k]) * 256) * reciprocal));
    };
    WalkIntegerTriangle<DtCount + 1>(
        y, start, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height), steps,
        [&](int row, const IntegerEdge<DtCount + 1>& l, const IntegerEdge<DtCount + 1>& r) {
            Span(path, row, Fixed8::Whole(l.value[Column]), l.value, Fixed8::Whole(r.value[Column]), r.value, c);
        });
}

void DoubleTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    DoubleTextureTriangleOn(FastestSpanPath(), t, c);
}
