// Edges and span set-up of the integer families, their values held as
// four-lane vectors so that a row costs a few vector operations whatever
// the number of values. The lanes do lane by lane exactly the integer and
// float operations the values are defined by, so the pixels are the same.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "raster/int_kernels.h"
#include "raster/raster.h"

// 1 / n rounded up to a double, for the short spans and edges. Times a
// numerator of at most 2^31 it lies within 2^-20 of the quotient, which for
// n < 2^16 is either a whole number, never undershot in size, or at least
// 1/n from one: the product truncates to the integer quotient.
inline constexpr int ReciprocalUpCount = 512;
inline constexpr auto ReciprocalsUp = [] {
    struct Table {
        double r[ReciprocalUpCount];
    } t{};
    for (int n = 1; n < ReciprocalUpCount; ++n) {
        const double r = 1.0 / n;
        // r = m * 2^-s; below 1/n exactly when m * n < 2^s.
        const uint64_t bits = std::bit_cast<uint64_t>(r);
        const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
        const int s = 1075 - static_cast<int>(bits >> 52);
        t.r[n] = m * static_cast<uint64_t>(n) < uint64_t{1} << s ? std::bit_cast<double>(bits + 1) : r;
    }
    return t;
}();

// Truncating divisions of four numerators by one divisor, as doubles (see
// DivideTruncating: exact for 32-bit numerators and divisors below 2^16).
inline __m128i TruncatedQuotients(__m128i numerator, int32_t divisor) {
    const __m128d lo = _mm_cvtepi32_pd(numerator), hi = _mm_cvtepi32_pd(_mm_unpackhi_epi64(numerator, numerator));
    if (static_cast<uint32_t>(divisor - 1) < ReciprocalUpCount - 1) {
        const __m128d r = _mm_set1_pd(ReciprocalsUp.r[divisor]);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(lo, r)), _mm_cvttpd_epi32(_mm_mul_pd(hi, r)));
    }
    const __m128d d = _mm_set1_pd(static_cast<double>(divisor));
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(lo, d)), _mm_cvttpd_epi32(_mm_div_pd(hi, d)));
}
inline int32_t TruncatedQuotient(int32_t numerator, int32_t divisor) {
    if (static_cast<uint32_t>(divisor - 1) < ReciprocalUpCount - 1)
        return static_cast<int32_t>(static_cast<double>(numerator) * ReciprocalsUp.r[divisor]);
    return static_cast<int32_t>(static_cast<double>(numerator) / divisor);
}

// Single-precision quotients rounded to nearest even, as a lone
// float division and conversion would give each.
inline __m128i RoundedQuotients(__m128i numerator, float divisor) {
    return _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerator), _mm_set1_ps(divisor)));
}

// Differences of 16-bit words, wrapped to 16 bits and sign-extended.
inline __m128i WordDifferences(__m128i to, __m128i from) {
    return _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(to, from), 16), 16);
}

// P vectors of values carried down an edge. Skip wraps as k additions do.
template <int P>
struct LaneEdge {
    __m128i v[P], dv[P];

    void Skip(int32_t rows) {
        const __m128i k = _mm_set1_epi32(rows);
        for (int p = 0; p < P; ++p) v[p] = _mm_add_epi32(v[p], _mm_mullo_epi32(dv[p], k));
    }
    void Step() {
        for (int p = 0; p < P; ++p) v[p] = _mm_add_epi32(v[p], dv[p]);
    }
};

// Orders a span's ends and cuts it to [lo, hi): false when nothing is left
// or the ends meet. Each end's values go with it.
template <class Values>
inline bool OrderSpan(int& xa, Values& va, int& xb, Values& vb, int lo, int hi) {
    if (xa == xb) return false;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(va, vb);
    }
    return xb > lo && xa < hi;
}

// The pixels of row `base` up to the band's end hi.
inline IntegerRow RowAt(const RasterContext& c, size_t base, int hi) {
    return IntegerRow{c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, hi};
}

// A span whose P x 4 values all step by truncated quotients; the kernel
// reads the first Shade::K of them. rows(shade, row, x, end, value, step):
// a path's row kernel.
template <int P, class Shade, class Rows>
inline void TruncatedSpan(const RasterContext& c, size_t base, int xa, const __m128i (&a)[P], int xb,
                          const __m128i (&b)[P], int lo, int hi, const Shade& shade, Rows&& rows) {
    // Copies, not pointers to the edges, so that the edges stay in registers.
    __m128i va[P], vb[P];
    std::copy(a, a + P, va);
    std::copy(b, b + P, vb);
    if (!OrderSpan(xa, va, xb, vb, lo, hi)) return;
    alignas(16) int32_t value[4 * P], step[4 * P];
    if (xb - xa == 1) {  // a lone pixel, never cut: its steps are not read
        for (int p = 0; p < P; ++p) {
            _mm_store_si128(reinterpret_cast<__m128i*>(value + 4 * p), va[p]);
            _mm_store_si128(reinterpret_cast<__m128i*>(step + 4 * p), _mm_setzero_si128());
        }
        rows(shade, RowAt(c, base, hi), xa, xb, value, step);
        return;
    }
    const int first = std::max(xa, lo), end = std::min(xb, hi);
    const __m128i m = _mm_set1_epi32(first - xa);  // columns cut off on the left
    for (int p = 0; p < P; ++p) {
        const __m128i s = TruncatedQuotients(_mm_sub_epi32(vb[p], va[p]), xb - xa);
        _mm_store_si128(reinterpret_cast<__m128i*>(value + 4 * p), _mm_add_epi32(va[p], _mm_mullo_epi32(s, m)));
        _mm_store_si128(reinterpret_cast<__m128i*>(step + 4 * p), s);
    }
    rows(shade, RowAt(c, base, hi), first, end, value, step);
}

// A span of a depth z and four map coordinates t: the coordinates step by
// single-precision quotients rounded to nearest even, the depth by the
// truncated quotient or (RoundedDepth) as the coordinates do. The kernel
// reads [z, t0, t1, t2, t3].
template <bool RoundedDepth, class Shade, class Rows>
inline void CoordinateSpan(const RasterContext& c, size_t base, int xa, int32_t za, __m128i ta, int xb, int32_t zb,
                           __m128i tb, int lo, int hi, const Shade& shade, Rows&& rows) {
    if (xa == xb) return;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(za, zb);
        std::swap(ta, tb);
    }
    if (xb <= lo || xa >= hi) return;
    alignas(16) int32_t value[8], step[8];
    if (xb - xa == 1) {  // a lone pixel, never cut: its steps are not read
        value[0] = za;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(value + 1), ta);
        std::fill(step, step + 5, 0);
        rows(shade, RowAt(c, base, hi), xa, xb, value, step);
        return;
    }
    const int first = std::max(xa, lo), end = std::min(xb, hi);
    const int32_t n = xb - xa, m = first - xa;
    const float width = static_cast<float>(n);
    const __m128i dt = RoundedQuotients(_mm_sub_epi32(tb, ta), width);
    const int32_t dz = RoundedDepth ? _mm_cvtss_si32(_mm_set_ss(static_cast<float>(WrapSub(zb, za)) / width))
                                    : TruncatedQuotient(WrapSub(zb, za), n);
    value[0] = WrapAdd(za, WrapMul(m, dz));
    step[0] = dz;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value + 1), _mm_add_epi32(ta, _mm_mullo_epi32(dt, _mm_set1_epi32(m))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(step + 1), dt);
    rows(shade, RowAt(c, base, hi), first, end, value, step);
}

// The span of row `row` between two edges whose vector C holds the column
// in lane L.
template <int C, int L, int P, class Shade, class Rows>
inline void TruncatedSpanBetween(const RasterContext& c, int row, const LaneEdge<P>& l, const LaneEdge<P>& r, int lo,
                                 int hi, const Shade& shade, Rows&& rows) {
    TruncatedSpan<P>(c, static_cast<size_t>(row) * c.width, _mm_extract_epi32(l.v[C], L) >> 8, l.v,
                     _mm_extract_epi32(r.v[C], L) >> 8, r.v, lo, hi, shade, rows);
}

// The span of row `row` between two edges that carry [x, z, 0, 0] and the
// four map coordinates.
template <bool RoundedDepth, class Shade, class Rows>
inline void CoordinateSpanBetween(const RasterContext& c, int row, const LaneEdge<2>& l, const LaneEdge<2>& r, int lo,
                                  int hi, const Shade& shade, Rows&& rows) {
    CoordinateSpan<RoundedDepth>(c, static_cast<size_t>(row) * c.width, _mm_cvtsi128_si32(l.v[0]) >> 8,
                                 _mm_extract_epi32(l.v[0], 1), l.v[1], _mm_cvtsi128_si32(r.v[0]) >> 8,
                                 _mm_extract_epi32(r.v[0], 1), r.v[1], lo, hi, shade, rows);
}

// A public span entry point's row kernel: the path chosen per span.
inline auto RowsOnPath(SpanPath path) {
    return [path](const auto& shade, const IntegerRow& r, int x, int end, const int32_t* value, const int32_t* step) {
        ShadeIntegerRow(path, shade, r, x, end, value, step);
    };
}
