// The row walk shared by the integer triangle rasterizers: sort by row, two
// half-triangles, edges stepped in fixed point, one span per row.
//
// A band draws its share of every triangle whose rows [y0, y2) overlap it.
// Every edge value is an integer accumulation, so starting an edge k rows
// down as start + k * step (32-bit wrap, like the repeated additions) gives
// exactly the values a walk from the top row would reach: the picture does
// not depend on how the view is cut into bands.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/raster.h"

// Differences of vertex values wrap to 16 bits.
inline int32_t Diff16(int32_t lower, int32_t upper) { return static_cast<int16_t>(lower - upper); }

inline void SortByRow(const VertexSetup* in, VertexSetup out[3]) {
    out[0] = in[0], out[1] = in[1], out[2] = in[2];
    SortByRow(out);
}

// N fixed-point values carried along an edge; value 0 is the 24.8 column.
template <int N>
struct EdgeValues {
    int32_t v[N];
};

template <int N>
inline EdgeValues<N> Advance(const EdgeValues<N>& start, const EdgeValues<N>& step, int32_t rows) {
    EdgeValues<N> r;
    for (int i = 0; i < N; ++i) r.v[i] = WrapAdd(start.v[i], WrapMul(step.v[i], rows));
    return r;
}

template <int N>
inline void Step(EdgeValues<N>& e, const EdgeValues<N>& step) {
    for (int i = 0; i < N; ++i) e.v[i] = WrapAdd(e.v[i], step.v[i]);
}

// Rows y[0] <= y[1] <= y[2]; top and middle hold the starting values of the
// vertices (already x 256); the steps are per row for the edges top-middle,
// top-bottom and middle-bottom. Calls span(row, longEdge, shortEdge) for
// each row of [y0, y2) inside [ymin, ymax).
template <int N, class Span>
inline void WalkTriangle(const int y[3], const EdgeValues<N>& top, const EdgeValues<N>& middle,
                         const EdgeValues<N>& topMiddle, const EdgeValues<N>& topBottom,
                         const EdgeValues<N>& middleBottom, int ymin, int ymax, Span&& span) {
    const int first = std::max(y[0], ymin), end = std::min(y[2], ymax);
    if (first >= end) return;
    EdgeValues<N> longEdge = Advance(top, topBottom, first - y[0]);
    int row = first;
    const int upperEnd = std::min(y[1], end);
    if (row < upperEnd) {
        EdgeValues<N> shortEdge = Advance(top, topMiddle, row - y[0]);
        for (; row < upperEnd; ++row) {
            span(row, longEdge, shortEdge);
            Step(longEdge, topBottom);
            Step(shortEdge, topMiddle);
        }
    }
    if (row < end) {
        EdgeValues<N> shortEdge = Advance(middle, middleBottom, row - y[1]);
        for (; row < end; ++row) {
            span(row, longEdge, shortEdge);
            Step(longEdge, topBottom);
            Step(shortEdge, middleBottom);
        }
    }
}

