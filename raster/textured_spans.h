// What the Gouraud-and-texture and double-texture triangles share: span
// fillers with a plain and vector paths. The paths are exposed so that tests
// and benchmarks can hold the vector ones against the plain one; they must
// give the same pixels.
//
// Span values are 32-bit and wrap like the machine words they model.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "raster/raster.h"
#include "raster/simd.h"
#include "raster/triangle_walk.h"

// One end of a span: a whole column and the values there, 24.8 fixed point.
template <int K>
struct SpanEnd {
    int32_t x;
    int32_t value[K];
};

// Gouraud-and-texture values: colour blue, green, red (x 256), depth
// (x 128), texture u, v (x 256).
enum { GtBlue, GtGreen, GtRed, GtDepth, GtU, GtV, GtCount };
// Double-texture values: depth, texture u, v, environment u, v (all x 256).
enum { DtDepth, DtTexU, DtTexV, DtEnvU, DtEnvV, DtCount };

void GouraudTextureSpan(SpanPath path, int y, SpanEnd<GtCount> a, SpanEnd<GtCount> b, const RasterContext& c);
void GouraudTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c);
void DoubleTextureSpan(SpanPath path, int y, SpanEnd<DtCount> a, SpanEnd<DtCount> b, const RasterContext& c);
void DoubleTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c);

// Truncating divisions of n numerators by one divisor. A correctly rounded
// double quotient never crosses an integer while |numerator| < 2^31 and the
// divisor < 2^16 (the error is below 2^-22, a fraction's distance from an
// integer at least 2^-16), so this equals the integer division.
template <int N>
inline void DivideTruncating(const int32_t* numerator, int32_t divisor, int32_t* quotient) {
    const __m128d d = _mm_set1_pd(static_cast<double>(divisor));
    int i = 0;
    for (; i + 2 <= N; i += 2) {
        __m128d q = _mm_div_pd(_mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(numerator + i))), d);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(quotient + i), _mm_cvttpd_epi32(q));
    }
    if (i < N) quotient[i] = static_cast<int32_t>(static_cast<double>(numerator[i]) / divisor);
}

// A span after ordering its ends and clipping to the columns [lo, hi) the
// call may write: the columns [x, end), the values at x and the per-pixel
// steps.
template <int K>
struct SpanFill {
    int x, end;
    int32_t value[K], step[K];
};

// The pixels of one row, for the span fillers below.
struct TexturedRow {
    uint32_t* image;
    int32_t* depth;
    int limit;  // the first column past the ones this call may touch
};

// Span fillers shared by the textured families. A Kernel names its value
// count K and the index Depth of the depth value, and shades pixels from
// their values: Pixel(value) one at a time, Pixels4(v) and Pixels8(v) four
// and eight lanes (the last an AVX2 member). The vector paths continue the
// same wrapping sums, so every path draws the pixels of the plain one.
template <class Kernel>
void FillPlain(const TexturedRow& r, const Kernel& kernel, int x, int end, const int32_t* start, const int32_t* step) {
    int32_t value[Kernel::K];  // local, so the pixel stores cannot alias it
    std::copy(start, start + Kernel::K, value);
    for (; x < end; ++x) {
        if (value[Kernel::Depth] < r.depth[x]) {
            r.depth[x] = value[Kernel::Depth];
            r.image[x] = kernel.Pixel(value);
        }
        for (int k = 0; k < Kernel::K; ++k) value[k] = WrapAdd(value[k], step[k]);
    }
}

// Four pixels at x; `live` marks the lanes inside the span. Lanes that fail
// are written back unchanged: the row belongs to this band alone.
template <class Kernel>
inline void FillGroup4(const TexturedRow& r, const Kernel& kernel, int x, const __m128i* v, __m128i live) {
    __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.depth + x));
    __m128i nearer = _mm_and_si128(_mm_cmpgt_epi32(stored, v[Kernel::Depth]), live);
    if (_mm_testz_si128(nearer, nearer)) return;
    __m128i* image = reinterpret_cast<__m128i*>(r.image + x);
    _mm_storeu_si128(image, _mm_blendv_epi8(_mm_loadu_si128(image), kernel.Pixels4(v), nearer));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.depth + x), _mm_blendv_epi8(stored, v[Kernel::Depth], nearer));
}

template <class Kernel>
void FillSse41(const TexturedRow& r, const Kernel& kernel, int x, int end, const int32_t* value, const int32_t* step) {
    constexpr int K = Kernel::K;
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    __m128i v[K], s[K];
    for (int k = 0; k < K; ++k) {
        v[k] = Ramp4(value[k], step[k]);
        s[k] = _mm_set1_epi32(WrapMul(step[k], 4));
    }
    for (; x + 4 <= end; x += 4) {
        FillGroup4(r, kernel, x, v, _mm_set1_epi32(-1));
        for (int k = 0; k < K; ++k) v[k] = _mm_add_epi32(v[k], s[k]);
    }
    if (x == end) return;
    if (x + 4 <= r.limit) {
        FillGroup4(r, kernel, x, v, _mm_cmpgt_epi32(_mm_set1_epi32(end - x), lanes));
        return;
    }
    int32_t rest[K];  // the last columns of the band: one at a time
    for (int k = 0; k < K; ++k) rest[k] = _mm_cvtsi128_si32(v[k]);
    FillPlain(r, kernel, x, end, rest, step);
}

template <class Kernel>
__attribute__((target("avx2"))) void FillAvx2(const TexturedRow& r, const Kernel& kernel, int x, int end,
                                              const int32_t* value, const int32_t* step) {
    constexpr int K = Kernel::K, D = Kernel::Depth;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i v[K], s[K];
    for (int k = 0; k < K; ++k) {
        v[k] = Ramp8(value[k], step[k]);
        s[k] = _mm256_set1_epi32(WrapMul(step[k], 8));
    }
    for (; x + 8 <= end; x += 8) {
        __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.depth + x));
        __m256i nearer = _mm256_cmpgt_epi32(stored, v[D]);
        if (!_mm256_testz_si256(nearer, nearer)) {
            __m256i* image = reinterpret_cast<__m256i*>(r.image + x);
            _mm256_storeu_si256(image, _mm256_blendv_epi8(_mm256_loadu_si256(image), kernel.Pixels8(v), nearer));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.depth + x), _mm256_blendv_epi8(stored, v[D], nearer));
        }
        for (int k = 0; k < K; ++k) v[k] = _mm256_add_epi32(v[k], s[k]);
    }
    if (x == end) return;
    // The rest under a lane mask. Inside the band the lanes past the span
    // are written back unchanged (those pixels are this band's alone); at its
    // end masked stores keep off the pixels of the next band or row.
    __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - x), lanes);
    __m256i stored = _mm256_maskload_epi32(reinterpret_cast<const int*>(r.depth + x), live);
    __m256i nearer = _mm256_and_si256(_mm256_cmpgt_epi32(stored, v[D]), live);
    if (_mm256_testz_si256(nearer, nearer)) return;
    if (x + 8 <= r.limit) {
        __m256i* image = reinterpret_cast<__m256i*>(r.image + x);
        _mm256_storeu_si256(image, _mm256_blendv_epi8(_mm256_loadu_si256(image), kernel.Pixels8(v), nearer));
        __m256i* depth = reinterpret_cast<__m256i*>(r.depth + x);
        _mm256_storeu_si256(depth, _mm256_blendv_epi8(_mm256_loadu_si256(depth), v[D], nearer));
        return;
    }
    _mm256_maskstore_epi32(reinterpret_cast<int*>(r.image + x), nearer, kernel.Pixels8(v));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(r.depth + x), nearer, v[D]);
}

template <class Kernel>
void FillSpan(SpanPath path, const TexturedRow& r, const Kernel& kernel, const SpanFill<Kernel::K>& s) {
    OnPath(
        path, [&] { FillPlain(r, kernel, s.x, s.end, s.value, s.step); },
        [&] { FillSse41(r, kernel, s.x, s.end, s.value, s.step); },
        [&] { FillAvx2(r, kernel, s.x, s.end, s.value, s.step); });
}

// One span of row y: ordered, cut to the band's columns, stepped by
// steps(differences, n, out) and filled by the kernel on the path.
template <class Kernel, typename Steps>
void TexturedSpan(SpanPath path, int y, int xa, const int32_t* va, int xb, const int32_t* vb, const RasterContext& c,
                  const Kernel& kernel, Steps steps) {
    if (y < c.band.ymin || y >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent e;
    if (!PrepareSpan(xa, va, xb, vb, lo, hi, e)) return;
    constexpr int K = Kernel::K;
    SpanFill<K> s;
    int32_t difference[K];
    for (int k = 0; k < K; ++k) difference[k] = WrapSub(vb[k], va[k]);
    steps(difference, e.right - e.left, s.step);
    for (int k = 0; k < K; ++k) s.value[k] = WrapAdd(va[k], WrapMul(s.step[k], e.first - e.left));
    s.x = e.first;
    s.end = e.end;
    const size_t rowStart = static_cast<size_t>(y) * c.width;
    FillSpan(path, TexturedRow{c.image + rowStart, reinterpret_cast<int32_t*>(c.depth) + rowStart, hi}, kernel, s);
}
