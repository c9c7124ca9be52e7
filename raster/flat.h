// The one-colour span fillers of the flat triangles.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/simd.h"

// One row from column xa to column xb (either order, right end excluded),
// with 24.8 depths za at xa and zb at xb; strict depth test.
void FlatSpan(int row, int32_t xa, int32_t xb, int32_t za, int32_t zb, uint32_t colour, const RasterContext& c,
              SpanPath path = SpanPath::Best);
// The same with float depths; equal depths lose in the groups of four and
// win in the last (width mod 4) pixels.
void FlatSpanFloat(int row, int32_t xa, int32_t xb, float za, float zb, uint32_t colour, const RasterContext& c);

// A whole integer-depth triangle on a chosen path (FlatTriangle takes the
// widest).
void FlatTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path);
