// What the Gouraud-and-texture and double-texture triangles share: the row
// sort, the edge walk confined to a band, and span fillers with a plain and
// vector paths. The paths are exposed so that tests and benchmarks can hold
// the vector ones against the plain one; they must give the same pixels.
//
// Edge and span values are 32-bit and wrap like the machine words they
// model, so a walk that jumps k rows ahead lands exactly where k steps would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/raster.h"

enum class SpanPath { Plain, Sse41, Avx2 };

// The widest path this processor runs, chosen once.
SpanPath FastestSpanPath();
bool SpanPathAvailable(SpanPath path);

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

inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t k) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(k));
}

// Sorts by row, smallest first. Only strict inequality swaps, and a swap of
// the second pair restarts the comparisons: ties keep their face order,
// which decides the vertex a flat top or bottom restarts the short edge at.
inline void SortByRow(VertexSetup v[3]) {
    for (;;) {
        if (PointRow(v[0].point) > PointRow(v[1].point)) std::swap(v[0], v[1]);
        if (PointRow(v[1].point) <= PointRow(v[2].point)) return;
        std::swap(v[1], v[2]);
    }
}

template <int K>
struct EdgeWalk {
    int32_t x, dx;
    int32_t value[K], step[K];

    // Starts at vertex values, already `rows` steps down.
    void Start(int32_t x0, const int32_t* v, int32_t xStep, const int32_t* s, int32_t rows) {
        dx = xStep;
        x = WrapAdd(x0, WrapMul(xStep, rows));
        for (int k = 0; k < K; ++k) {
            step[k] = s[k];
            value[k] = WrapAdd(v[k], WrapMul(s[k], rows));
        }
    }
    void Step() {
        x = WrapAdd(x, dx);
        for (int k = 0; k < K; ++k) value[k] = WrapAdd(value[k], step[k]);
    }
    SpanEnd<K> End() const {
        SpanEnd<K> e;
        e.x = x >> 8;  // arithmetic: rounds towards minus infinity
        for (int k = 0; k < K; ++k) e.value[k] = value[k];
        return e;
    }
};

// Walks a sorted triangle (rows y[0] <= y[1] <= y[2], x in whole pixels,
// start values per vertex) from its top as for the whole view, and hands
// the rows in [rowBegin, rowEnd) to span(y, longEnd, shortEnd). The band
// only limits which rows are visited, so any cut of the view into bands
// gives the same picture. increments(from, to, dy, out) fills the per-row
// steps of the values for dy > 0.
template <int K, typename Increments, typename Span>
void WalkTriangle(const int y[3], const int x[3], const int32_t (&start)[3][K], int rowBegin, int rowEnd,
                  Increments increments, Span span) {
    rowBegin = std::max(rowBegin, y[0]);
    rowEnd = std::min(rowEnd, y[2]);
    if (rowBegin >= rowEnd) return;

    auto edgeSteps = [&](int from, int to, int32_t& xStep, int32_t* s) {
        int dy = y[to] - y[from];
        if (dy == 0) {
            xStep = 0;
            std::fill(s, s + K, 0);
            return;
        }
        xStep = (x[to] - x[from]) * 256 / dy;  // truncates towards zero
        increments(from, to, dy, s);
    };
    int32_t longX, shortX, longS[K], shortS[K];
    edgeSteps(0, 2, longX, longS);

    EdgeWalk<K> longEdge, shortEdge;
    // Upper part, rows y0 .. y1 - 1, short edge from the top.
    int lo = rowBegin, hi = std::min(rowEnd, y[1]);
    if (lo < hi) {
        edgeSteps(0, 1, shortX, shortS);
        longEdge.Start(x[0] * 256, start[0], longX, longS, lo - y[0]);
        shortEdge.Start(x[0] * 256, start[0], shortX, shortS, lo - y[0]);
        for (int row = lo; row < hi; ++row) {
            span(row, longEdge.End(), shortEdge.End());
            longEdge.Step();
            shortEdge.Step();
        }
    }
    // Lower part, rows y1 .. y2 - 1, short edge restarted at the middle.
    lo = std::max(rowBegin, y[1]);
    hi = rowEnd;
    if (lo < hi) {
        edgeSteps(1, 2, shortX, shortS);
        longEdge.Start(x[0] * 256, start[0], longX, longS, lo - y[0]);
        shortEdge.Start(x[1] * 256, start[1], shortX, shortS, lo - y[1]);
        for (int row = lo; row < hi; ++row) {
            span(row, longEdge.End(), shortEdge.End());
            longEdge.Step();
            shortEdge.Step();
        }
    }
}

// The columns a span fills after ordering and clipping to [0, width), with
// its left values advanced to the first of them and its per-pixel steps.
// False when nothing is drawn. divide(difference, n) gives one step.
template <int K, typename Divide>
bool PrepareSpan(SpanEnd<K>& a, SpanEnd<K>& b, int width, int32_t (&step)[K], int& end, Divide divide) {
    if (a.x == b.x) return false;
    if (a.x > b.x) std::swap(a, b);
    if (b.x <= 0 || a.x >= width) return false;
    int n = b.x - a.x;
    for (int k = 0; k < K; ++k) step[k] = divide(k, static_cast<int64_t>(b.value[k]) - a.value[k], n);
    if (a.x < 0) {
        for (int k = 0; k < K; ++k) a.value[k] = WrapAdd(a.value[k], WrapMul(step[k], -a.x));
        a.x = 0;
    }
    end = std::min(b.x, width);
    return true;
}
