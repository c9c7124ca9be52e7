// Bump-mapped triangles: mode 4 shows the environment texel found at the
// pixel's environment coordinate moved by the bump-map gradient; mode 8
// multiplies it byte by byte with the texture.
//
// All interpolated values are 24.8. The map coordinates step by 255/256 of
// their slope, and in mode 8 so do the edge columns and depths: edges end
// short of their lower vertex and leave the hairlines that belong to the
// mode's look. The environment lookup takes its column from ev and its row
// from eu, mirroring the map across its diagonal relative to mode 3.
#include <immintrin.h>

#include <algorithm>

#include "maps/maps.h"
#include "raster/fixed_point.h"
#include "raster/int_edges.h"
#include "raster/int_kernels.h"
#include "raster/mapped_bump.h"
#include "raster/triangle_walk.h"

namespace {

// An edge carries [x, z, 0, 0] and the map coordinates [tu, tv, eu, ev],
// each 24.8.
using BumpEdge = LaneEdge<2>;

template <bool Textured>
BumpShade<Textured> ShadeOf(const RasterContext& c) {
    const Maps& maps = *c.maps;
    return {maps.BumpMap.data(), maps.EnvironmentMap.data(), Textured ? SurfaceTexture(c) : nullptr};
}

template <bool Textured, class Rows>
inline void BumpTriangleWith(const CornerRefs& t, const RasterContext& c, Rows&& rows) {
    const CornerRefs sorted = SortedByRow(t);
    const VertexSetup* const* s = sorted.v;
    const int32_t y[3] = {PointRow(s[0]->point), PointRow(s[1]->point), PointRow(s[2]->point)};
    if (y[0] >= c.band.ymax || y[2] <= c.band.ymin) return;
    __m128i place[3], coord[3];  // whole words [x, z, 0, 0] and [tu, tv, eu, ev]
    for (int i = 0; i < 3; ++i) {
        place[i] = _mm_setr_epi32(PointColumn(s[i]->point), s[i]->depthWord, 0, 0);
        coord[i] = _mm_setr_epi32(s[i]->tex.u, s[i]->tex.v, s[i]->env.u, s[i]->env.v);
    }
    int lo, hi;
    SpanColumns(c, lo, hi);
    const BumpShade<Textured> shade = ShadeOf<Textured>(c);
    WalkTriangle(
        y, c.band.ymin, c.band.ymax,
        [&](int from, int to, bool stepped) {
            BumpEdge e;
            e.v[0] = _mm_slli_epi32(place[from], 8);
            e.v[1] = _mm_slli_epi32(coord[from], 8);
            e.dv[0] = e.dv[1] = _mm_setzero_si128();
            if (!stepped) return e;
            const int32_t dy = y[to] - y[from];
            const __m128i dPlace = WordDifferences(place[to], place[from]);
            const __m128i dCoord = WordDifferences(coord[to], coord[from]);
            if constexpr (Textured) {
                const float scale = static_cast<float>(dy) / 255.0f;
                e.dv[0] = RoundedQuotients(dPlace, scale);
                e.dv[1] = RoundedQuotients(dCoord, scale);
            } else {
                e.dv[0] = TruncatedQuotients(_mm_slli_epi32(dPlace, 8), dy);
                // The exact quotient stands in for the reciprocal estimate.
                e.dv[1] = RoundedQuotients(_mm_mullo_epi32(dCoord, _mm_set1_epi32(255)), static_cast<float>(dy));
            }
            return e;
        },
        [&](int row, const BumpEdge& l, const BumpEdge& r) {
            // Mode 8 rounds its depth steps as it does the coordinates'.
            CoordinateSpanBetween<Textured>(c, row, l, r, lo, hi, shade, rows);
        });
}

using BumpDraw = void (*)(const CornerRefs&, const RasterContext&);

template <bool Textured>
void BumpTrianglePlain(const CornerRefs& t, const RasterContext& c) {
    BumpTriangleWith<Textured>(t, c, PlainRows{});
}
template <bool Textured>
__attribute__((flatten)) void BumpTriangleSse(const CornerRefs& t, const RasterContext& c) {
    BumpTriangleWith<Textured>(t, c, Sse41Rows{});
}
// In the avx2 region, as GouraudTriangleAvx2 is, so that the kernel inlines.
QV_AVX2_BEGIN
template <bool Textured>
__attribute__((flatten)) void BumpTriangleAvx2(const CornerRefs& t, const RasterContext& c) {
    BumpTriangleWith<Textured>(t, c, Avx2Rows{});
}
QV_AVX2_END

void WalkBump(const CornerRefs& t, const RasterContext& c, BumpMember member, SpanPath path) {
    if (member == BumpMember::Bump)
        ForPath<BumpDraw>(path, BumpTrianglePlain<false>, BumpTriangleSse<false>, BumpTriangleAvx2<false>)(t, c);
    else
        ForPath<BumpDraw>(path, BumpTrianglePlain<true>, BumpTriangleSse<true>, BumpTriangleAvx2<true>)(t, c);
}

}  // namespace

void BumpSpan(int row, BumpEnd a, BumpEnd b, const RasterContext& c, BumpMember member, SpanPath path) {
    if (row < c.band.ymin || row >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    const size_t base = static_cast<size_t>(row) * c.width;
    const __m128i ta = _mm_setr_epi32(a.tu, a.tv, a.eu, a.ev), tb = _mm_setr_epi32(b.tu, b.tv, b.eu, b.ev);
    if (member == BumpMember::Bump)
        CoordinateSpan<false>(c, base, a.x, a.z, ta, b.x, b.z, tb, lo, hi, ShadeOf<false>(c), RowsOnPath(path));
    else
        CoordinateSpan<true>(c, base, a.x, a.z, ta, b.x, b.z, tb, lo, hi, ShadeOf<true>(c), RowsOnPath(path));
}

void BumpTriangle(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    WalkBump(CornersOf(t), c, BumpMember::Bump, path);
}
void BumpTextureTriangle(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    WalkBump(CornersOf(t), c, BumpMember::BumpTexture, path);
}
void BumpCorners(const CornerRefs& t, const RasterContext& c) { WalkBump(t, c, BumpMember::Bump, FastestSpanPath()); }
void BumpTextureCorners(const CornerRefs& t, const RasterContext& c) {
    WalkBump(t, c, BumpMember::BumpTexture, FastestSpanPath());
}
void BumpTriangle(const TriangleSetup& t, const RasterContext& c) { BumpTriangle(t, c, FastestSpanPath()); }
void BumpTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    BumpTextureTriangle(t, c, FastestSpanPath());
}
