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

struct Row {
    uint32_t* image;
    int32_t* depth;
    const uint32_t* texture;
    const uint32_t* environment;
    int width;
};

void FillPlain(const Row& r, int x, int end, const int32_t* start, const int32_t* step) {
    int32_t value[DtCount];  // local, so the pixel stores cannot alias it
    std::copy(start, start + DtCount, value);
    for (; x < end; ++x) {
        if (value[DtDepth] < r.depth[x]) {
            uint32_t env = r.environment[TexelIndex(value[DtEnvU], value[DtEnvV])];
            uint32_t tex = r.texture[TexelIndex(value[DtTexU], value[DtTexV])];
            r.image[x] = Blend(tex, env);
            r.depth[x] = value[DtDepth];
        }
        for (int k = 0; k < DtCount; ++k) value[k] = WrapAdd(value[k], step[k]);
    }
}

inline __m128i Gather4(const uint32_t* map, __m128i u, __m128i v) {
    __m128i index = _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(v, 8), 9), _mm_srai_epi32(u, 8)),
                                  _mm_set1_epi32(0x3FFFF));
    return _mm_setr_epi32(static_cast<int>(map[_mm_cvtsi128_si32(index)]),
                          static_cast<int>(map[_mm_extract_epi32(index, 1)]),
                          static_cast<int>(map[_mm_extract_epi32(index, 2)]),
                          static_cast<int>(map[_mm_extract_epi32(index, 3)]));
}

inline __m128i Blend4(const Row& r, const __m128i* v) {
    const __m128i zero = _mm_setzero_si128();
    __m128i env = Gather4(r.environment, v[DtEnvU], v[DtEnvV]);
    __m128i tex = Gather4(r.texture, v[DtTexU], v[DtTexV]);
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(tex, zero), _mm_unpacklo_epi8(env, zero));
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(tex, zero), _mm_unpackhi_epi8(env, zero));
    return _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)),
                        _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Four pixels at x; `live` marks the lanes inside the span. Lanes that fail
// are written back unchanged: the row belongs to this band alone.
inline void Group4(const Row& r, int x, const __m128i* v, __m128i live) {
    __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.depth + x));
    __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, v[DtDepth]), live);
    if (_mm_testz_si128(nearer, nearer)) return;
    __m128i* image = reinterpret_cast<__m128i*>(r.image + x);
    _mm_storeu_si128(image, _mm_blendv_epi8(_mm_loadu_si128(image), Blend4(r, v), nearer));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.depth + x), _mm_blendv_epi8(stored, v[DtDepth], nearer));
}

void FillSse41(const Row& r, int x, int end, const int32_t* value, const int32_t* step) {
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    __m128i v[DtCount], s[DtCount];
    for (int k = 0; k < DtCount; ++k) {
        v[k] = _mm_add_epi32(_mm_set1_epi32(value[k]), _mm_mullo_epi32(lanes, _mm_set1_epi32(step[k])));
        s[k] = _mm_set1_epi32(WrapMul(step[k], 4));
    }
    for (; x + 4 <= end; x += 4) {
        Group4(r, x, v, _mm_set1_epi32(-1));
        for (int k = 0; k < DtCount; ++k) v[k] = _mm_add_epi32(v[k], s[k]);
    }
    if (x == end) return;
    if (x + 4 <= r.width) {
        Group4(r, x, v, _mm_cmpgt_epi32(_mm_set1_epi32(end - x), lanes));
        return;
    }
    int32_t rest[DtCount];  // the last columns of the row: one at a time
    for (int k = 0; k < DtCount; ++k) rest[k] = _mm_cvtsi128_si32(v[k]);
    FillPlain(r, x, end, rest, step);
}

__attribute__((target("avx2"))) inline __m256i Gather8(const uint32_t* map, __m256i u, __m256i v) {
    __m256i index = _mm256_and_si256(
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(v, 8), 9), _mm256_srai_epi32(u, 8)),
        _mm256_set1_epi32(0x3FFFF));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(map), index, 4);
}

__attribute__((target("avx2"))) inline __m256i Blend8(const Row& r, const __m256i* v) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i env = Gather8(r.environment, v[DtEnvU], v[DtEnvV]);
    __m256i tex = Gather8(r.texture, v[DtTexU], v[DtTexV]);
    // In-lane unpack and pack keep the pixel order.
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(tex, zero), _mm256_unpacklo_epi8(env, zero));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(tex, zero), _mm256_unpackhi_epi8(env, zero));
    return _mm256_or_si256(_mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)),
                           _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

__attribute__((target("avx2"))) void FillAvx2(const Row& r, int x, int end, const int32_t* value,
                                              const int32_t* step) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i v[DtCount], s[DtCount];
    for (int k = 0; k < DtCount; ++k) {
        v[k] = _mm256_add_epi32(_mm256_set1_epi32(value[k]), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step[k])));
        s[k] = _mm256_set1_epi32(WrapMul(step[k], 8));
    }
    for (; x + 8 <= end; x += 8) {
        __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.depth + x));
        __m256i nearer = _mm256_cmpgt_epi32(stored, v[DtDepth]);
        if (!_mm256_testz_si256(nearer, nearer)) {
            __m256i* image = reinterpret_cast<__m256i*>(r.image + x);
            _mm256_storeu_si256(image, _mm256_blendv_epi8(_mm256_loadu_si256(image), Blend8(r, v), nearer));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.depth + x),
                                _mm256_blendv_epi8(stored, v[DtDepth], nearer));
        }
        for (int k = 0; k < DtCount; ++k) v[k] = _mm256_add_epi32(v[k], s[k]);
    }
    if (x == end) return;
    // The rest under a lane mask. Inside the row the lanes past the span are
    // written back unchanged (the row is this band's alone); at the row's end
    // masked stores keep off the next row, which may be another band's.
    __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - x), lanes);
    __m256i stored = _mm256_maskload_epi32(reinterpret_cast<const int*>(r.depth + x), live);
    __m256i nearer = _mm256_and_si256(_mm256_cmpgt_epi32(stored, v[DtDepth]), live);
    if (_mm256_testz_si256(nearer, nearer)) return;
    if (x + 8 <= r.width) {
        __m256i* image = reinterpret_cast<__m256i*>(r.image + x);
        _mm256_storeu_si256(image, _mm256_blendv_epi8(_mm256_loadu_si256(image), Blend8(r, v), nearer));
        __m256i* depth = reinterpret_cast<__m256i*>(r.depth + x);
        _mm256_storeu_si256(depth, _mm256_blendv_epi8(_mm256_loadu_si256(depth), v[DtDepth], nearer));
        return;
    }
    _mm256_maskstore_epi32(reinterpret_cast<int*>(r.image + x), nearer, Blend8(r, v));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(r.depth + x), nearer, v[DtDepth]);
}

}  // namespace

namespace {

inline void Span(SpanPath path, int y, int xa, const int32_t* va, int xb, const int32_t* vb, const RasterContext& c) {
    if (y < c.band.ymin || y >= c.band.ymax) return;
    SpanFill<DtCount> s;
    auto steps = [](const int32_t* difference, int n, int32_t* step) {
        step[DtDepth] = difference[DtDepth] / n;
        // The four coordinates: single-precision quotients rounded to nearest even.
        __m128 q = _mm_div_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(difference + DtTexU))),
                              _mm_set1_ps(static_cast<float>(n)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(step + DtTexU), _mm_cvtps_epi32(q));
    };
    if (!PrepareSpan(xa, va, xb, vb, c.width, s, steps)) return;
    size_t rowStart = static_cast<size_t>(y) * c.width;
    Row r{c.image + rowStart, reinterpret_cast<int32_t*>(c.depth) + rowStart, c.maps->TextureImage.data(),
          c.maps->EnvironmentMap.data(), c.width};
    switch (ResolveSpanPath(path)) {
        case SpanPath::Best:  // resolved, not reached
        case SpanPath::Scalar: FillPlain(r, s.x, s.end, s.value, s.step); break;
        case SpanPath::Sse41: FillSse41(r, s.x, s.end, s.value, s.step); break;
        case SpanPath::Avx2: FillAvx2(r, s.x, s.end, s.value, s.step); break;
    }
}

}  // namespace

void DoubleTextureSpan(SpanPath path, int y, SpanEnd<DtCount> a, SpanEnd<DtCount> b, const RasterContext& c) {
    Span(path, y, a.x, a.value, b.x, b.value, c);
}

void DoubleTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c) {
    VertexSetup v[3] = {t.v[0], t.v[1], t.v[2]};
    SortByRow(v);
    int y[3], x[3];
    int32_t word[3][DtCount];  // depth word, then the map coordinates as unsigned words
    int32_t start[3][DtCount];
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(v[i].point);
        x[i] = PointColumn(v[i].point);
        word[i][DtDepth] = v[i].depthWord;
        word[i][DtTexU] = static_cast<uint16_t>(v[i].tex.u);
        word[i][DtTexV] = static_cast<uint16_t>(v[i].tex.v);
        word[i][DtEnvU] = static_cast<uint16_t>(v[i].env.u);
        word[i][DtEnvV] = static_cast<uint16_t>(v[i].env.v);
        for (int k = 0; k < DtCount; ++k) start[i][k] = word[i][k] * 256;
    }
    auto steps = [&](int from, int to, int dy, int32_t& xStep, int32_t* s) {
        const int32_t truncated[2] = {(x[to] - x[from]) * 256, (word[to][DtDepth] - word[from][DtDepth]) * 256};
        int32_t quotient[2];
        DivideTruncating<2>(truncated, dy, quotient);
        xStep = quotient[0];
        s[DtDepth] = quotient[1];
        const float reciprocal = 1.0f / static_cast<float>(dy);
        for (int k = DtTexU; k < DtCount; ++k)
            s[k] = static_cast<int32_t>(
                std::nearbyint(static_cast<float>((word[to][k] - word[from][k]) * 256) * reciprocal));
    };
    auto span = [&](int row, int xa, const int32_t* va, int xb, const int32_t* vb) {
        Span(path, row, xa, va, xb, vb, c);
    };
    WalkTriangle(y, x, start, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height), steps, span);
}

void DoubleTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    DoubleTextureTriangleOn(FastestSpanPath(), t, c);
}
