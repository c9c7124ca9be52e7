// Double texture: each pixel is the texture texel times the environment
// texel, channel by channel, >> 8, with a fourth byte of 255.
//
// Depth and the four map coordinates are 24.8. The coordinates enter as
// unsigned words and their steps are rounded to nearest (per row from a
// single-precision reciprocal, per pixel from a single-precision quotient);
// the depth steps truncate.
#include <immintrin.h>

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
};

void FillPlain(const Row& r, int x, int end, int32_t* value, const int32_t* step) {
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

inline __m128i Index4(__m128i u, __m128i v) {
    return _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(v, 8), 9), _mm_srai_epi32(u, 8)),
                         _mm_set1_epi32(0x3FFFF));
}

inline __m128i Gather4(const uint32_t* map, __m128i index) {
    return _mm_setr_epi32(static_cast<int>(map[_mm_cvtsi128_si32(index)]),
                          static_cast<int>(map[_mm_extract_epi32(index, 1)]),
                          static_cast<int>(map[_mm_extract_epi32(index, 2)]),
                          static_cast<int>(map[_mm_extract_epi32(index, 3)]));
}

void FillSse41(const Row& r, int x, int end, int32_t* value, const int32_t* step) {
    if (end - x >= 4) {
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i zero = _mm_setzero_si128();
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        __m128i v[DtCount], s[DtCount];
        for (int k = 0; k < DtCount; ++k) {
            v[k] = _mm_add_epi32(_mm_set1_epi32(value[k]), _mm_mullo_epi32(lanes, _mm_set1_epi32(step[k])));
            s[k] = _mm_set1_epi32(WrapMul(step[k], 4));
        }
        for (; x + 4 <= end; x += 4) {
            __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.depth + x));
            __m128i nearer = _mm_cmpgt_epi32(stored, v[DtDepth]);
            if (!_mm_testz_si128(nearer, nearer)) {
                __m128i env = Gather4(r.environment, Index4(v[DtEnvU], v[DtEnvV]));
                __m128i tex = Gather4(r.texture, Index4(v[DtTexU], v[DtTexV]));
                __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(tex, zero), _mm_unpacklo_epi8(env, zero));
                __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(tex, zero), _mm_unpackhi_epi8(env, zero));
                __m128i pixel =
                    _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)), opaque);
                __m128i* image = reinterpret_cast<__m128i*>(r.image + x);
                _mm_storeu_si128(image, _mm_blendv_epi8(_mm_loadu_si128(image), pixel, nearer));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(r.depth + x), _mm_blendv_epi8(stored, v[DtDepth], nearer));
            }
            for (int k = 0; k < DtCount; ++k) v[k] = _mm_add_epi32(v[k], s[k]);
        }
        for (int k = 0; k < DtCount; ++k) value[k] = _mm_cvtsi128_si32(v[k]);
    }
    FillPlain(r, x, end, value, step);
}

__attribute__((target("avx2"))) inline __m256i Index8(__m256i u, __m256i v) {
    return _mm256_and_si256(_mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(v, 8), 9), _mm256_srai_epi32(u, 8)),
                            _mm256_set1_epi32(0x3FFFF));
}

__attribute__((target("avx2"))) void FillAvx2(const Row& r, int x, int end, int32_t* value, const int32_t* step) {
    if (end - x >= 8) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        __m256i v[DtCount], s[DtCount];
        for (int k = 0; k < DtCount; ++k) {
            v[k] = _mm256_add_epi32(_mm256_set1_epi32(value[k]), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step[k])));
            s[k] = _mm256_set1_epi32(WrapMul(step[k], 8));
        }
        for (; x + 8 <= end; x += 8) {
            __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.depth + x));
            __m256i nearer = _mm256_cmpgt_epi32(stored, v[DtDepth]);
            if (!_mm256_testz_si256(nearer, nearer)) {
                __m256i env = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r.environment),
                                                     Index8(v[DtEnvU], v[DtEnvV]), 4);
                __m256i tex =
                    _mm256_i32gather_epi32(reinterpret_cast<const int*>(r.texture), Index8(v[DtTexU], v[DtTexV]), 4);
                // In-lane unpack and pack keep the pixel order.
                __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(tex, zero), _mm256_unpacklo_epi8(env, zero));
                __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(tex, zero), _mm256_unpackhi_epi8(env, zero));
                __m256i pixel =
                    _mm256_or_si256(_mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)), opaque);
                __m256i* image = reinterpret_cast<__m256i*>(r.image + x);
                _mm256_storeu_si256(image, _mm256_blendv_epi8(_mm256_loadu_si256(image), pixel, nearer));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.depth + x),
                                    _mm256_blendv_epi8(stored, v[DtDepth], nearer));
            }
            for (int k = 0; k < DtCount; ++k) v[k] = _mm256_add_epi32(v[k], s[k]);
        }
        for (int k = 0; k < DtCount; ++k) value[k] = _mm256_extract_epi32(v[k], 0);
    }
    FillSse41(r, x, end, value, step);
}

}  // namespace

void DoubleTextureSpan(SpanPath path, int y, SpanEnd<DtCount> a, SpanEnd<DtCount> b, const RasterContext& c) {
    if (y < c.band.ymin || y >= c.band.ymax) return;
    int32_t step[DtCount];
    int end;
    auto divide = [](int k, int64_t difference, int n) {
        if (k == DtDepth) return static_cast<int32_t>(difference / n);
        float quotient = static_cast<float>(static_cast<int32_t>(difference)) / static_cast<float>(n);
        return static_cast<int32_t>(std::nearbyint(quotient));
    };
    if (!PrepareSpan(a, b, c.width, step, end, divide)) return;
    size_t rowStart = static_cast<size_t>(y) * c.width;
    Row r{c.image + rowStart, reinterpret_cast<int32_t*>(c.depth) + rowStart, c.maps->TextureImage.data(),
          c.maps->EnvironmentMap.data()};
    switch (path) {
        case SpanPath::Plain: FillPlain(r, a.x, end, a.value, step); break;
        case SpanPath::Sse41: FillSse41(r, a.x, end, a.value, step); break;
        case SpanPath::Avx2: FillAvx2(r, a.x, end, a.value, step); break;
    }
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
    auto increments = [&](int from, int to, int dy, int32_t* s) {
        s[DtDepth] = (word[to][DtDepth] - word[from][DtDepth]) * 256 / dy;
        float reciprocal = 1.0f / static_cast<float>(dy);
        for (int k = DtTexU; k < DtCount; ++k)
            s[k] = static_cast<int32_t>(
                std::nearbyint(static_cast<float>((word[to][k] - word[from][k]) * 256) * reciprocal));
    };
    auto span = [&](int row, const SpanEnd<DtCount>& a, const SpanEnd<DtCount>& b) {
        DoubleTextureSpan(path, row, a, b, c);
    };
    WalkTriangle(y, x, start, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height), increments, span);
}

void DoubleTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    DoubleTextureTriangleOn(FastestSpanPath(), t, c);
}
