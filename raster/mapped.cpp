// Affine map-textured triangles: the environment map (mode 3), the texture
// (mode 5) and the background of mode 0. The texel is copied unchanged.
//
// Map coordinates, depths and edge columns are 24.8; a texel index is
// ((v >> 8) * 512 + (u >> 8)) with arithmetic shifts, kept to its low 18 bits
// so that coordinates straying past a border wrap inside the map. Every step,
// along the edges and across the spans, is a truncating division.
#include <algorithm>

#include "maps/maps.h"
#include "raster/int_edges.h"
#include "raster/int_kernels.h"
#include "raster/mapped_bump.h"
#include "raster/triangle_walk.h"

namespace {

// Depth, u, v and the column travel as the lanes [z, u, v, x] of one
// vector, each 24.8.
constexpr int ColumnLane = 3;

template <class Rows>
inline void MappedTriangleWith(const CornerRefs& t, const RasterContext& c, const uint32_t* map, bool useEnv,
                               Rows&& rows) {
    const CornerRefs sorted = SortedByRow(t);
    const VertexSetup* const* s = sorted.v;
    const int32_t y[3] = {PointRow(s[0]->point), PointRow(s[1]->point), PointRow(s[2]->point)};
    if (y[0] >= c.band.ymax || y[2] <= c.band.ymin) return;
    __m128i words[3];
    for (int i = 0; i < 3; ++i) {
        const MapCoord coord = useEnv ? s[i]->env : s[i]->tex;
        // 512 is the far border of every texture coordinate; the texel read wraps it.
        if (coord.u < 0 || coord.u > MapSize || coord.v < 0 || coord.v > MapSize) return;
        words[i] = _mm_setr_epi32(s[i]->depthWord, coord.u, coord.v, PointColumn(s[i]->point));
    }
    int lo, hi;
    SpanColumns(c, lo, hi);
    const MappedShade shade{map};
    WalkTriangle(
        y, c.band.ymin, c.band.ymax,
        [&](int from, int to, bool stepped) {
            LaneEdge<1> e;
            e.v[0] = _mm_slli_epi32(words[from], 8);
            e.dv[0] = stepped ? TruncatedQuotients(_mm_slli_epi32(WordDifferences(words[to], words[from]), 8),
                                                   y[to] - y[from])
                              : _mm_setzero_si128();
            return e;
        },
        [&](int row, const LaneEdge<1>& l, const LaneEdge<1>& r) {
            TruncatedSpanBetween<0, ColumnLane>(c, row, l, r, lo, hi, shade, rows);
        });
}

using MappedDraw = void (*)(const CornerRefs&, const RasterContext&, const uint32_t*, bool);

void MappedTrianglePlain(const CornerRefs& t, const RasterContext& c, const uint32_t* map, bool useEnv) {
    MappedTriangleWith(t, c, map, useEnv, PlainRows{});
}
__attribute__((flatten)) void MappedTriangleSse(const CornerRefs& t, const RasterContext& c, const uint32_t* map,
                                                bool useEnv) {
    MappedTriangleWith(t, c, map, useEnv, Sse41Rows{});
}
// In the avx2 region, as GouraudTriangleAvx2 is, so that the kernel inlines.
QV_AVX2_BEGIN
__attribute__((flatten)) void MappedTriangleAvx2(const CornerRefs& t, const RasterContext& c, const uint32_t* map,
                                                 bool useEnv) {
    MappedTriangleWith(t, c, map, useEnv, Avx2Rows{});
}
QV_AVX2_END

}  // namespace

void MappedSpan(int row, MappedEnd a, MappedEnd b, const uint32_t* map, const RasterContext& c, SpanPath path) {
    if (row < c.band.ymin || row >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    const __m128i va[1] = {_mm_setr_epi32(a.z, a.u, a.v, 0)}, vb[1] = {_mm_setr_epi32(b.z, b.u, b.v, 0)};
    TruncatedSpan<1>(c, static_cast<size_t>(row) * c.width, a.x, va, b.x, vb, lo, hi, MappedShade{map},
                     RowsOnPath(path));
}

void MappedCorners(const CornerRefs& t, const RasterContext& c, const uint32_t* map, bool useEnv, SpanPath path) {
    ForPath<MappedDraw>(path, MappedTrianglePlain, MappedTriangleSse, MappedTriangleAvx2)(t, c, map, useEnv);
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
