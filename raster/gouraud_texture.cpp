// Gouraud shading with texture: each pixel is the texel scaled channel by
// channel by the interpolated light colour, (texel * (colour >> 8)) >> 8.
//
// Colours and u, v are 24.8; the depth is z x 128 here, not x 256, both in
// the walk and in the depth buffer. Every step is a truncating division.
#include <algorithm>

#include "maps/maps.h"
#include "raster/fixed_point.h"
#include "raster/textured_spans.h"

namespace {

inline void Span(SpanPath path, int y, int xa, const int32_t* va, int xb, const int32_t* vb, const RasterContext& c) {
    auto steps = [](const int32_t* difference, int n, int32_t* step) {
        DivideTruncating<GtCount>(difference, n, step);
    };
    TexturedSpan(path, y, xa, va, xb, vb, c, GouraudTextureShade{SurfaceTexture(c)}, steps);
}

}  // namespace

void GouraudTextureSpan(SpanPath path, int y, SpanEnd<GtCount> a, SpanEnd<GtCount> b, const RasterContext& c) {
    Span(path, y, a.x, a.value, b.x, b.value, c);
}

void GouraudTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c) {
    GouraudTextureCornersOn(path, CornersOf(t), c);
}

void GouraudTextureCornersOn(SpanPath path, const CornerRefs& t, const RasterContext& c) {
    const CornerRefs sorted = SortedByRow(t);
    const VertexSetup* const* v = sorted.v;
    // The span values, then the column.
    constexpr int Column = GtCount;
    int32_t y[3], start[3][GtCount + 1];
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(v[i]->point);
        for (int k = 0; k < 3; ++k) start[i][GtBlue + k] = v[i]->colour[k] * 256;
        start[i][GtDepth] = v[i]->depthWord * 128;
        start[i][GtU] = Fixed8::From(v[i]->tex.u);
        start[i][GtV] = Fixed8::From(v[i]->tex.v);
        start[i][Column] = Fixed8::From(PointColumn(v[i]->point));
    }
    auto steps = [&](int from, int to, int32_t dy, int32_t* step) {
        int32_t difference[GtCount + 1];
        for (int k = 0; k <= GtCount; ++k) difference[k] = start[to][k] - start[from][k];
        // u and v differ as 16-bit words.
        difference[GtU] = Diff16(v[to]->tex.u, v[from]->tex.u) * 256;
        difference[GtV] = Diff16(v[to]->tex.v, v[from]->tex.v) * 256;
        DivideTruncating<GtCount + 1>(difference, dy, step);
    };
    WalkIntegerTriangle<GtCount + 1>(
        y, start, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height), steps,
        [&](int row, const IntegerEdge<GtCount + 1>& l, const IntegerEdge<GtCount + 1>& r) {
            Span(path, row, Fixed8::Whole(l.value[Column]), l.value, Fixed8::Whole(r.value[Column]), r.value, c);
        });
}

void GouraudTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    GouraudTextureTriangleOn(FastestSpanPath(), t, c);
}

void GouraudTextureCorners(const CornerRefs& t, const RasterContext& c) {
    GouraudTextureCornersOn(FastestSpanPath(), t, c);
}
