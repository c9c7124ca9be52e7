// Gouraud shading with texture: each pixel is the texel scaled channel by
// channel by the interpolated light colour, (texel * (colour >> 8)) >> 8.
//
// Colours and u, v are 24.8; the depth is z x 128 here, not x 256, both in
// the walk and in the depth buffer. Every step is a truncating division.
#include <immintrin.h>

#include <algorithm>

#include "maps/maps.h"
#include "raster/fixed_point.h"
#include "raster/textured_spans.h"

namespace {

// Texel index from 24.8 u, v: shifts without sign, then the low 18 bits, so
// a u past 511 runs into the next row and the last texel wraps to the first.
inline uint32_t TexelIndex(int32_t u, int32_t v) {
    return ((static_cast<uint32_t>(v) >> 8) * 512 + (static_cast<uint32_t>(u) >> 8)) & 0x3FFFF;
}

inline uint32_t Shade(uint32_t texel, const int32_t* value) {
    uint32_t pixel = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t channel = (texel >> (8 * k)) & 0xFF;
        uint32_t light = static_cast<uint32_t>(value[GtBlue + k] >> 8);
        pixel |= (((channel * light) >> 8) & 0xFF) << (8 * k);
    }
    return pixel;
}

// Byte-wise (texel * light) >> 8 of four pixels, light bytes from the 24.8
// channel values (0..255 each); the light's fourth byte is 0.
inline __m128i Shade4(const uint32_t* texture, const __m128i* v) {
    const __m128i zero = _mm_setzero_si128();
    __m128i index =
        _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(_mm_srli_epi32(v[GtV], 8), 9), _mm_srli_epi32(v[GtU], 8)),
                      _mm_set1_epi32(0x3FFFF));
    __m128i texel = Gather4(texture, index);
    __m128i light = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi32(v[GtBlue], 8), _mm_slli_epi32(_mm_srli_epi32(v[GtGreen], 8), 8)),
        _mm_slli_epi32(_mm_srli_epi32(v[GtRed], 8), 16));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(texel, zero), _mm_unpacklo_epi8(light, zero));
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(texel, zero), _mm_unpackhi_epi8(light, zero));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

__attribute__((target("avx2"))) inline __m256i Shade8(const uint32_t* texture, const __m256i* v) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i index = _mm256_and_si256(
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(v[GtV], 8), 9), _mm256_srli_epi32(v[GtU], 8)),
        _mm256_set1_epi32(0x3FFFF));
    __m256i texel = Gather8(texture, index);
    __m256i light = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(v[GtBlue], 8), _mm256_slli_epi32(_mm256_srli_epi32(v[GtGreen], 8), 8)),
        _mm256_slli_epi32(_mm256_srli_epi32(v[GtRed], 8), 16));
    // In-lane unpack and pack keep the pixel order.
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(texel, zero), _mm256_unpacklo_epi8(light, zero));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(texel, zero), _mm256_unpackhi_epi8(light, zero));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

struct GouraudTextureKernel {
    static constexpr int K = GtCount, Depth = GtDepth;
    const uint32_t* texture;
    uint32_t Pixel(const int32_t* value) const { return Shade(texture[TexelIndex(value[GtU], value[GtV])], value); }
    __m128i Pixels4(const __m128i* v) const { return Shade4(texture, v); }
    __attribute__((target("avx2"))) __m256i Pixels8(const __m256i* v) const { return Shade8(texture, v); }
};


inline void Span(SpanPath path, int y, int xa, const int32_t* va, int xb, const int32_t* vb, const RasterContext& c) {
    auto steps = [](const int32_t* difference, int n, int32_t* step) {
        DivideTruncating<GtCount>(difference, n, step);
    };
    TexturedSpan(path, y, xa, va, xb, vb, c, GouraudTextureKernel{SurfaceTexture(c)}, steps);
}

}  // namespace

void GouraudTextureSpan(SpanPath path, int y, SpanEnd<GtCount> a, SpanEnd<GtCount> b, const RasterContext& c) {
    Span(path, y, a.x, a.value, b.x, b.value, c);
}

void GouraudTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c) {
    VertexSetup v[3] = {t.v[0], t.v[1], t.v[2]};
    SortByRow(v);
    // The span values, then the column.
    constexpr int Column = GtCount;
    int32_t y[3], start[3][GtCount + 1];
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(v[i].point);
        for (int k = 0; k < 3; ++k) start[i][GtBlue + k] = v[i].colour[k] * 256;
        start[i][GtDepth] = v[i].depthWord * 128;
        start[i][GtU] = Fixed8::From(v[i].tex.u);
        start[i][GtV] = Fixed8::From(v[i].tex.v);
        start[i][Column] = Fixed8::From(PointColumn(v[i].point));
    }
    auto steps = [&](int from, int to, int32_t dy, int32_t* step) {
        int32_t difference[GtCount + 1];
        for (int k = 0; k <= GtCount; ++k) difference[k] = start[to][k] - start[from][k];
        // u and v differ as 16-bit words.
        difference[GtU] = Diff16(v[to].tex.u, v[from].tex.u) * 256;
        difference[GtV] = Diff16(v[to].tex.v, v[from].tex.v) * 256;
        DivideTruncating<GtCount + 1>(difference, dy, step);
    };
    WalkIntegerTriangle<GtCount + 1>(
        y, start, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height), steps,
        [&](int row, const IntegerEdge<GtCount + 1>& l, const IntegerEdge<GtCount + 1>& r) {
            Span(path, row, Fixed8::Whole(l.value[Column]), l.value, Fixed8::Whole(r.value[Column]), r.value, c);
        });
}

void GouraudTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    GouraudTextureTriangleOn(FastestSpanPath(), t, c);
}
