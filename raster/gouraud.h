// Gouraud triangles: colours interpolated between the vertices.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/simd.h"

// One end of a span: a column, the blue, green and red words (the integer
// parts of the edge's 24.8 colour accumulators) and a 24.8 depth.
struct GouraudEnd {
    int32_t x;
    int16_t colour[3];
    int32_t z;
};

// One row between two ends given in either order; the right end is not
// drawn. Colours below 0 show as 0 and above 255 as 255.
void GouraudSpan(int row, const GouraudEnd& a, const GouraudEnd& b, const RasterContext& c,
                 SpanPath path = SpanPath::Best);

// A whole triangle on a chosen path (GouraudTriangle takes the widest).
void GouraudTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path);
// The same from corners kept elsewhere.
void GouraudCornersAt(const CornerRefs& t, const RasterContext& c, SpanPath path);
