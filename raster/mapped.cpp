// Affine map-textured triangles: the environment map (mode 3), the texture
// (mode 5) and the background of mode 0. The texel is copied unchanged.
//
// Map coordinates, depths and edge columns are 24.8; a texel index is
// ((v >> 8) * 512 + (u >> 8)) with arithmetic shifts, kept to its low 18 bits
// so that coordinates straying past a border wrap inside the map.
#include <algorithm>

#include "maps/maps.h"
#include "raster/int_kernels.h"
#include "raster/mapped_bump.h"
#include "raster/triangle_walk.h"

void MappedSpan(int row, MappedEnd a, MappedEnd b, const uint32_t* map, const RasterContext& c, SpanPath path) {
    if (row < c.band.ymin || row >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent s;
    if (!PrepareSpan(a.x, a, b.x, b, lo, hi, s)) return;
    const int32_t difference[3] = {WrapSub(b.z, a.z), WrapSub(b.u, a.u), WrapSub(b.v, a.v)};
    int32_t step[3];  // depth, u, v
    DivideTruncating<3>(difference, s.right - s.left, step);
    const int32_t m = s.first - s.left;  // columns cut off on the left
    const int32_t value[3] = {WrapAdd(a.z, WrapMul(m, step[0])), WrapAdd(a.u, WrapMul(m, step[1])),
                              WrapAdd(a.v, WrapMul(m, step[2]))};
    const size_t base = static_cast<size_t>(row) * c.width;
    ShadeIntegerRow(path, MappedShade{map}, IntegerRow{c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, hi},
                    s.first, s.end, value, step);
}

void MappedCorners(const CornerRefs& t, const RasterContext& c, const uint32_t* map, bool useEnv, SpanPath path) {
    const CornerRefs sorted = SortedByRow(t);
    const VertexSetup* const* s = sorted.v;
    const int32_t y[3] = {PointRow(s[0]->point), PointRow(s[1]->point), PointRow(s[2]->point)};
    if (y[0] >= c.band.ymax || y[2] <= c.band.ymin) return;
    // Values per vertex: column, u, v, depth word.
    int32_t word[3][4], start[3][4];
    for (int i = 0; i < 3; ++i) {
        const MapCoord coord = useEnv ? s[i]->env : s[i]->tex;
        // 512 is the far border of every texture coordinate; the texel read wraps it.
        if (coord.u < 0 || coord.u > MapSize || coord.v < 0 || coord.v > MapSize) return;
        const int32_t values[4] = {PointColumn(s[i]->point), coord.u, coord.v, s[i]->depthWord};
        for (int k = 0; k < 4; ++k) {
            word[i][k] = values[k];
            start[i][k] = Fixed8::From(values[k]);
        }
    }
    WalkIntegerTriangle<4>(
        y, start, c.band.ymin, c.band.ymax,
        [&](int from, int to, int32_t dy, int32_t* step) {
            for (int k = 0; k < 4; ++k) step[k] = Fixed8::Slope(Diff16(word[to][k], word[from][k]), dy);
        },
        [&](int row, const IntegerEdge<4>& l, const IntegerEdge<4>& r) {
            MappedSpan(row, {Fixed8::Whole(l.value[0]), l.value[1], l.value[2], l.value[3]},
                       {Fixed8::Whole(r.value[0]), r.value[1], r.value[2], r.value[3]}, map, c, path);
        });
}

void MappedTriangle(const TriangleSetup& t, const RasterContext& c, const uint32_t* map, bool useEnv, SpanPath path) {
    MappedCorners(CornersOf(t), c, map, useEnv, path);
}

void MappedCorners(const CornerRefs& t, const RasterContext& c, const uint32_t* map, bool useEnv) {
    MappedCorners(t, c, map, useEnv, FastestSpanPath());
}

void MappedTriangle(const TriangleSetup& t, const RasterContext& c, const uint32_t* map, bool useEnv) {
    MappedTriangle(t, c, map, useEnv, FastestSpanPath());
}
