// The row walk of every triangle rasterizer and the set-up of its spans.
//
// A triangle is sorted by row and walked in two halves, one span per row:
// the long edge runs from the top vertex to the bottom one, the short edge
// from the top to the middle vertex and then, restarted there, to the
// bottom. Rows y0 .. y2 - 1 are drawn: the bottom row never is, and the
// middle row belongs to the lower half.
//
// A band draws the rows of the walk that lie inside it. An integer edge
// jumps k rows at once as start + k * step, with the 32-bit wrap of k
// additions; a float edge takes the k additions, since rounding after each
// one is part of its values. Either way a row's ends do not depend on how
// the view is cut into bands.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/fixed_point.h"
#include "raster/raster.h"

// Rows y[0] <= y[1] <= y[2] of a sorted triangle. make(from, to, stepped)
// builds the edge from sorted vertex `from` down to `to`, which has
// Skip(rows) and Step(); an edge without rows is never built, and one read
// at its first row alone (stepped false) may leave its steps zero, which
// most small faces' edges are. span(row, longEdge, shortEdge) is called for
// each row of [y0, y2) inside [rowBegin, rowEnd).
template <class MakeEdge, class Span>
inline void WalkTriangle(const int32_t y[3], int rowBegin, int rowEnd, MakeEdge&& make, Span&& span) {
    const int first = std::max<int>(y[0], rowBegin), end = std::min<int>(y[2], rowEnd);
    if (first >= end) return;
    auto longEdge = make(0, 2, first > y[0] || end - first > 1);
    longEdge.Skip(first - y[0]);
    int row = first;
    const int upperEnd = std::min<int>(y[1], end);
    if (row < upperEnd) {
        auto shortEdge = make(0, 1, row > y[0] || upperEnd - row > 1);
        shortEdge.Skip(row - y[0]);
        for (; row < upperEnd; ++row) {
            span(row, std::as_const(longEdge), std::as_const(shortEdge));
            longEdge.Step();
            shortEdge.Step();
        }
    }
    if (row < end) {
        auto shortEdge = make(1, 2, row > y[1] || end - row > 1);
        shortEdge.Skip(row - y[1]);
        for (; row < end; ++row) {
            span(row, std::as_const(longEdge), std::as_const(shortEdge));
            longEdge.Step();
            shortEdge.Step();
        }
    }
}

// N integer values carried along an edge, the column among them, each in
// its fixed-point format.
template <int N>
struct IntegerEdge {
    int32_t value[N], step[N];

    void Skip(int32_t rows) {
        for (int k = 0; k < N; ++k) value[k] = WrapAdd(value[k], WrapMul(step[k], rows));
    }
    // Once per row: four values make one vector addition, other counts are
    // unrolled rather than looped.
    void Step() {
        if constexpr (N % 4 == 0) {
            for (int k = 0; k < N; ++k) value[k] = WrapAdd(value[k], step[k]);
        } else {
#pragma GCC unroll 8
            for (int k = 0; k < N; ++k) value[k] = WrapAdd(value[k], step[k]);
        }
    }
};

// The integer walk: start[i] holds sorted vertex i's values in their
// fixed-point formats, and the step policy steps(from, to, dy, step) gives
// an edge's per-row increments (dy > 0).
template <int N, class Steps, class Span>
inline void WalkIntegerTriangle(const int32_t y[3], const int32_t (&start)[3][N], int rowBegin, int rowEnd,
                                Steps&& steps, Span&& span) {
    WalkTriangle(
        y, rowBegin, rowEnd,
        [&](int from, int to, bool stepped) {
            IntegerEdge<N> e;
            for (int k = 0; k < N; ++k) e.value[k] = start[from][k];
            if (stepped)
                steps(from, to, y[to] - y[from], e.step);
            else
                for (int k = 0; k < N; ++k) e.step[k] = 0;
            return e;
        },
        span);
}

// Differences of vertex values wrap to 16 bits, as the words they come from.
inline int32_t Diff16(int32_t lower, int32_t upper) { return static_cast<int16_t>(lower - upper); }

// The reciprocal step policy: one division per edge or span instead of one
// per value. With q = floor(32768 / n), (difference x q) >> 7 approximates
// difference x 256 / n, rounding towards minus infinity.
// Edges and spans are short, so the quotient comes from a table.
inline constexpr int ReciprocalTableSize = 2048;
inline constexpr auto ReciprocalTable = [] {
    struct Table {
        uint16_t q[ReciprocalTableSize];
    } t{};
    for (int n = 1; n < ReciprocalTableSize; ++n) t.q[n] = static_cast<uint16_t>(32768 / n);
    return t;
}();

struct ReciprocalStep {
    int32_t q;
    explicit ReciprocalStep(int32_t n)
        : q(n > 0 && n < ReciprocalTableSize ? ReciprocalTable.q[n] : 32768 / n) {}
    // A 16-bit difference of whole values, to a 24.8 step.
    int32_t operator()(int32_t lower, int32_t upper) const { return (Diff16(lower, upper) * q) >> 7; }
    // A 32-bit difference of 24.8 values, to a 24.8 step; wraps like the
    // 32-bit product it models.
    int32_t Fixed(int32_t difference) const { return WrapMul(difference, q) >> 15; }
};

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

// One span after ordering: ends left < right (right is not drawn), and the
// columns [first, end) of it that the call may write.
struct SpanExtent {
    int left, right, first, end;
};

// The set-up of every span: order the ends, each end's values going with
// it, and cut the span to the columns [lo, hi). False when nothing is left
// to draw, also when the two ends meet.
template <class Values>
inline bool PrepareSpan(int xa, Values& va, int xb, Values& vb, int lo, int hi, SpanExtent& s) {
    if (xa == xb) return false;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(va, vb);
    }
    if (xb <= lo || xa >= hi) return false;
    s = {xa, xb, std::max(xa, lo), std::min(xb, hi)};
    return true;
}

// A span without values.
inline bool PrepareSpan(int xa, int xb, int lo, int hi, SpanExtent& s) {
    int none[2] = {0, 0};
    return PrepareSpan(xa, none[0], xb, none[1], lo, hi, s);
}

// The rows [first, end) in which a face can draw, from its corners' points
// in the order its rasterizer gets them, within columns [0, width). A row's
// span runs between two edge columns, and the first row's are corners, so
// this is exact for a face of one row. It is for two when the family steps
// a column by whole halves over two rows (every fixed-point edge does; a
// family that scales its steps may not: `halves` false). A taller face gets
// all of its rows.
struct RowSpan {
    int first, end;
};

// Inlined: the binning calls it once a face.
__attribute__((always_inline)) inline RowSpan DrawnRows(const PackedPoint corner[3], int width, bool halves) {
    const int16_t ya = PointRow(corner[0]), yb = PointRow(corner[1]), yc = PointRow(corner[2]);
    const int y0 = std::min({ya, yb, yc}), y2 = std::max({ya, yb, yc});
    const int rows = y2 - y0;
    if (rows == 0 || rows > 2) return {y0, y2};
    int order[3];
    SortThreeByRow(corner, order);
    const int y1 = PointRow(corner[order[1]]);
    const int x0 = PointColumn(corner[order[0]]), x1 = PointColumn(corner[order[1]]),
              x2 = PointColumn(corner[order[2]]);
    // Some walks take column differences as 16-bit words: far out they wrap.
    constexpr int Near = 16383;
    if (std::max({x0, x1, x2}) > Near || std::min({x0, x1, x2}) < -Near) return {y0, y2};
    auto spans = [width](int a, int b) { return a != b && std::max(a, b) > 0 && std::min(a, b) < width; };
    // The top row has a span only under a flat top; otherwise both edges
    // start at the top corner.
    const bool top = y1 == y0 && spans(x0, x1);
    bool second = false;
    if (rows == 2 && !halves) {
        second = true;
    } else if (rows == 2) {
        const int longX = x0 + ((x2 - x0) >> 1);
        const int shortX = y1 == y0 ? x1 + ((x2 - x1) >> 1) : y1 == y0 + 1 ? x1 : x0 + ((x1 - x0) >> 1);
        second = spans(longX, shortX);
    }
    if (top) return {y0, second ? y0 + 2 : y0 + 1};
    return second ? RowSpan{y0 + 1, y0 + 2} : RowSpan{y0, y0};
}
