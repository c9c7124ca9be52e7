// What the Gouraud-and-texture and double-texture triangles share: the span
// set-up before the row kernel. The paths are exposed so that tests and
// benchmarks can hold the vector ones against the plain one; they must give
// the same pixels.
//
// Span values are 32-bit and wrap like the machine words they model.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "raster/int_kernels.h"
#include "raster/raster.h"
#include "raster/simd.h"
#include "raster/triangle_walk.h"

// One end of a span: a whole column and the values there, 24.8 fixed point.
template <int K>
struct SpanEnd {
    int32_t x;
    int32_t value[K];
};

// The values of each family (GtCount, DtCount) are named in int_kernels.h.
void GouraudTextureSpan(SpanPath path, int y, SpanEnd<GtCount> a, SpanEnd<GtCount> b, const RasterContext& c);
void GouraudTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c);
void GouraudTextureCornersOn(SpanPath path, const CornerRefs& t, const RasterContext& c);
void DoubleTextureSpan(SpanPath path, int y, SpanEnd<DtCount> a, SpanEnd<DtCount> b, const RasterContext& c);
void DoubleTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c);
void DoubleTextureCornersOn(SpanPath path, const CornerRefs& t, const RasterContext& c);

// A span after ordering its ends and clipping to the columns [lo, hi) the
// call may write: the columns [x, end), the values at x and the per-pixel
// steps.
template <int K>
struct SpanFill {
    int x, end;
    int32_t value[K], step[K];
};

// One span of row y: ordered, cut to the band's columns, stepped by
// steps(differences, n, out) and filled by the row kernel on the path.
template <class Shade, typename Steps>
void TexturedSpan(SpanPath path, int y, int xa, const int32_t* va, int xb, const int32_t* vb, const RasterContext& c,
                  const Shade& shade, Steps steps) {
    if (y < c.band.ymin || y >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent e;
    if (!PrepareSpan(xa, va, xb, vb, lo, hi, e)) return;
    constexpr int K = Shade::K;
    SpanFill<K> s;
    int32_t difference[K];
    for (int k = 0; k < K; ++k) difference[k] = WrapSub(vb[k], va[k]);
    steps(difference, e.right - e.left, s.step);
    for (int k = 0; k < K; ++k) s.value[k] = WrapAdd(va[k], WrapMul(s.step[k], e.first - e.left));
    s.x = e.first;
    s.end = e.end;
    const size_t rowStart = static_cast<size_t>(y) * c.width;
    ShadeIntegerRow(path, shade, IntegerRow{c.image + rowStart, reinterpret_cast<int32_t*>(c.depth) + rowStart, hi},
                    s.x, s.end, s.value, s.step);
}
