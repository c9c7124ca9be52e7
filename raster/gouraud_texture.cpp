// Gouraud shading with texture: each pixel is the texel scaled channel by
// channel by the interpolated light colour, (texel * (colour >> 8)) >> 8.
//
// Colours and u, v are 24.8; the depth is z x 128 here, not x 256, both in
// the walk and in the depth buffer. Every step is a truncating division.
#include <immintrin.h>

#include <algorithm>

#include "maps/maps.h"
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

struct Row {
    uint32_t* image;
    int32_t* depth;
    const uint32_t* texture;
    int width;
};

void FillPlain(const Row& r, int x, int end, const int32_t* start, const int32_t* step) {
    int32_t value[GtCount];  // local, so the pixel stores cannot alias it
    std::copy(start, start + GtCount, value);
    for (; x < end; ++x) {
        if (value[GtDepth] < r.depth[x]) {
            r.depth[x] = value[GtDepth];
            r.image[x] = Shade(r.texture[TexelIndex(value[GtU], value[GtV])], value);
        }
        for (int k = 0; k < GtCount; ++k) value[k] = WrapAdd(value[k], step[k]);
    }
}

// Byte-wise (texel * light) >> 8 of four pixels, light bytes from the 24.8
// channel values (0..255 each); the light's fourth byte is 0.
inline __m128i Shade4(const uint32_t* texture, const __m128i* v) {
    const __m128i zero = _mm_setzero_si128();
    __m128i index =
        _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(_mm_srli_epi32(v[GtV], 8), 9), _mm_srli_epi32(v[GtU], 8)),
                      _mm_set1_epi32(0x3FFFF));
    __m128i texel = _mm_setr_epi32(static_cast<int>(texture[_mm_cvtsi128_si32(index)]),
                                   static_cast<int>(texture[_mm_extract_epi32(index, 1)]),
                                   static_cast<int>(texture[_mm_extract_epi32(index, 2)]),
                                   static_cast<int>(texture[_mm_extract_epi32(index, 3)]));
    __m128i light = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi32(v[GtBlue], 8), _mm_slli_epi32(_mm_srli_epi32(v[GtGreen], 8), 8)),
        _mm_slli_epi32(_mm_srli_epi32(v[GtRed], 8), 16));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(texel, zero), _mm_unpacklo_epi8(light, zero));
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(texel, zero), _mm_unpackhi_epi8(light, zero));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// Four pixels at x; `live` marks the lanes inside the span. Lanes that fail
// are written back unchanged: the row belongs to this band alone.
inline void Group4(const Row& r, int x, const __m128i* v, __m128i live) {
    __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.depth + x));
    __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, v[GtDepth]), live);
    if (_mm_testz_si128(nearer, nearer)) return;
    __m128i* image = reinterpret_cast<__m128i*>(r.image + x);
    _mm_storeu_si128(image, _mm_blendv_epi8(_mm_loadu_si128(image), Shade4(r.texture, v), nearer));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.depth + x), _mm_blendv_epi8(stored, v[GtDepth], nearer));
}

void FillSse41(const Row& r, int x, int end, const int32_t* value, const int32_t* step) {
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    __m128i v[GtCount], s[GtCount];
    for (int k = 0; k < GtCount; ++k) {
        v[k] = _mm_add_epi32(_mm_set1_epi32(value[k]), _mm_mullo_epi32(lanes, _mm_set1_epi32(step[k])));
        s[k] = _mm_set1_epi32(WrapMul(step[k], 4));
    }
    for (; x + 4 <= end; x += 4) {
        Group4(r, x, v, _mm_set1_epi32(-1));
        for (int k = 0; k < GtCount; ++k) v[k] = _mm_add_epi32(v[k], s[k]);
    }
    if (x == end) return;
    if (x + 4 <= r.width) {
        Group4(r, x, v, _mm_cmpgt_epi32(_mm_set1_epi32(end - x), lanes));
        return;
    }
    int32_t rest[GtCount];  // the last columns of the row: one at a time
    for (int k = 0; k < GtCount; ++k) rest[k] = _mm_cvtsi128_si32(v[k]);
    FillPlain(r, x, end, rest, step);
}

__attribute__((target("avx2"))) inline __m256i Shade8(const uint32_t* texture, const __m256i* v) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i index = _mm256_and_si256(
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(v[GtV], 8), 9), _mm256_srli_epi32(v[GtU], 8)),
        _mm256_set1_epi32(0x3FFFF));
    __m256i texel = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texture), index, 4);
    __m256i light = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(v[GtBlue], 8), _mm256_slli_epi32(_mm256_srli_epi32(v[GtGreen], 8), 8)),
        _mm256_slli_epi32(_mm256_srli_epi32(v[GtRed], 8), 16));
    // In-lane unpack and pack keep the pixel order.
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(texel, zero), _mm256_unpacklo_epi8(light, zero));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(texel, zero), _mm256_unpackhi_epi8(light, zero));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

__attribute__((target("avx2"))) void FillAvx2(const Row& r, int x, int end, const int32_t* value,
                                              const int32_t* step) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i v[GtCount], s[GtCount];
    for (int k = 0; k < GtCount; ++k) {
        v[k] = _mm256_add_epi32(_mm256_set1_epi32(value[k]), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step[k])));
        s[k] = _mm256_set1_epi32(WrapMul(step[k], 8));
    }
    for (; x + 8 <= end; x += 8) {
        __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.depth + x));
        __m256i nearer = _mm256_cmpgt_epi32(stored, v[GtDepth]);
        if (!_mm256_testz_si256(nearer, nearer)) {
            __m256i* image = reinterpret_cast<__m256i*>(r.image + x);
            _mm256_storeu_si256(image, _mm256_blendv_epi8(_mm256_loadu_si256(image), Shade8(r.texture, v), nearer));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.depth + x),
                                _mm256_blendv_epi8(stored, v[GtDepth], nearer));
        }
        for (int k = 0; k < GtCount; ++k) v[k] = _mm256_add_epi32(v[k], s[k]);
    }
    if (x == end) return;
    // The rest under a lane mask. Inside the row the lanes past the span are
    // written back unchanged (the row is this band's alone); at the row's end
    // masked stores keep off the next row, which may be another band's.
    __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - x), lanes);
    __m256i stored = _mm256_maskload_epi32(reinterpret_cast<const int*>(r.depth + x), live);
    __m256i nearer = _mm256_and_si256(_mm256_cmpgt_epi32(stored, v[GtDepth]), live);
    if (_mm256_testz_si256(nearer, nearer)) return;
    if (x + 8 <= r.width) {
        __m256i* image = reinterpret_cast<__m256i*>(r.image + x);
        _mm256_storeu_si256(image, _mm256_blendv_epi8(_mm256_loadu_si256(image), Shade8(r.texture, v), nearer));
        __m256i* depth = reinterpret_cast<__m256i*>(r.depth + x);
        _mm256_storeu_si256(depth, _mm256_blendv_epi8(_mm256_loadu_si256(depth), v[GtDepth], nearer));
        return;
    }
    _mm256_maskstore_epi32(reinterpret_cast<int*>(r.image + x), nearer, Shade8(r.texture, v));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(r.depth + x), nearer, v[GtDepth]);
}

}  // namespace

namespace {

inline void Span(SpanPath path, int y, int xa, const int32_t* va, int xb, const int32_t* vb, const RasterContext& c) {
    if (y < c.band.ymin || y >= c.band.ymax) return;
    SpanFill<GtCount> s;
    auto steps = [](const int32_t* difference, int n, int32_t* step) {
        DivideTruncating<GtCount>(difference, n, step);
    };
    if (!PrepareSpan(xa, va, xb, vb, c.width, s, steps)) return;
    size_t rowStart = static_cast<size_t>(y) * c.width;
    Row r{c.image + rowStart, reinterpret_cast<int32_t*>(c.depth) + rowStart, c.maps->TextureImage.data(), c.width};
    switch (ResolveSpanPath(path)) {
        case SpanPath::Best:  // resolved, not reached
        case SpanPath::Scalar: FillPlain(r, s.x, s.end, s.value, s.step); break;
        case SpanPath::Sse41: FillSse41(r, s.x, s.end, s.value, s.step); break;
        case SpanPath::Avx2: FillAvx2(r, s.x, s.end, s.value, s.step); break;
    }
}

}  // namespace

void GouraudTextureSpan(SpanPath path, int y, SpanEnd<GtCount> a, SpanEnd<GtCount> b, const RasterContext& c) {
    Span(path, y, a.x, a.value, b.x, b.value, c);
}

void GouraudTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c) {
    VertexSetup v[3] = {t.v[0], t.v[1], t.v[2]};
    SortByRow(v);
    int y[3], x[3];
    int32_t start[3][GtCount];
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(v[i].point);
        x[i] = PointColumn(v[i].point);
        for (int k = 0; k < 3; ++k) start[i][GtBlue + k] = v[i].colour[k] * 256;
        start[i][GtDepth] = v[i].depthWord * 128;
        start[i][GtU] = v[i].tex.u * 256;
        start[i][GtV] = v[i].tex.v * 256;
    }
    auto steps = [&](int from, int to, int dy, int32_t& xStep, int32_t* s) {
        int32_t difference[GtCount + 1], quotient[GtCount + 1];
        for (int k = 0; k < 3; ++k) difference[GtBlue + k] = (v[to].colour[k] - v[from].colour[k]) * 256;
        difference[GtDepth] = (v[to].depthWord - v[from].depthWord) * 128;
        // u and v differ as 16-bit words.
        difference[GtU] = static_cast<int16_t>(v[to].tex.u - v[from].tex.u) * 256;
        difference[GtV] = static_cast<int16_t>(v[to].tex.v - v[from].tex.v) * 256;
        difference[GtCount] = (x[to] - x[from]) * 256;
        DivideTruncating<GtCount + 1>(difference, dy, quotient);
        std::copy(quotient, quotient + GtCount, s);
        xStep = quotient[GtCount];
    };
    auto span = [&](int row, int xa, const int32_t* va, int xb, const int32_t* vb) {
        Span(path, row, xa, va, xb, vb, c);
    };
    WalkTriangle(y, x, start, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height), steps, span);
}

void GouraudTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    GouraudTextureTriangleOn(FastestSpanPath(), t, c);
}
