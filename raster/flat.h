// Flat triangles: the edge walk every integer triangle rasterizer shares,
// and the one-colour span fillers.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/span_path.h"

// 32-bit arithmetic that wraps like the processor's: the rasterizers rely on
// k * step being exactly k repeated additions of step.
inline int32_t Wrap32Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Wrap32Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Wrap32Mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Sorts three vertices by row, smallest first. Adjacent swaps only, and
// equal rows are never swapped, so ties keep their input order (which
// decides the top/middle roles of a flat-topped triangle).
inline void SortThreeByRow(const PackedPoint points[3], int order[3]) {
    order[0] = 0, order[1] = 1, order[2] = 2;
    for (;;) {
        if (PointRow(points[order[0]]) > PointRow(points[order[1]])) {
            int t = order[0];
            order[0] = order[1], order[1] = t;
        }
        if (PointRow(points[order[1]]) > PointRow(points[order[2]])) {
            int t = order[1];
            order[1] = order[2], order[2] = t;
            continue;
        }
        return;
    }
}


// One row from column xa to column xb (either order, right end excluded),
// with 24.8 depths za at xa and zb at xb; strict depth test.
void FlatSpan(int row, int32_t xa, int32_t xb, int32_t za, int32_t zb, uint32_t colour, const RasterContext& c,
              SpanPath path = SpanPath::Best);
// The same with float depths; equal depths lose in the groups of four and
// win in the last (width mod 4) pixels.
void FlatSpanFloat(int row, int32_t xa, int32_t xb, float za, float zb, uint32_t colour, const RasterContext& c);
