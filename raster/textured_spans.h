// The Gouraud-and-texture and double-texture triangles and spans on a
// chosen path, so that tests and benchmarks can hold the vector paths
// against the plain one; they must give the same pixels.
//
// Span values are 32-bit and wrap like the machine words they model.
#pragma once

#include <cstdint>

#include "raster/int_kernels.h"
#include "raster/raster.h"
#include "raster/simd.h"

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
