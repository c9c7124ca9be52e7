// Double texture: each pixel is the texture texel times the environment
// texel, channel by channel, >> 8, with a fourth byte of 255.
//
// Depth and the four map coordinates are 24.8. The coordinates enter as
// unsigned words and their steps are rounded to nearest (per row from a
// single-precision reciprocal, per pixel from a single-precision quotient);
// the depth steps truncate.
#include <immintrin.h>

#include <algorithm>

#include "maps/maps.h"
#include "raster/fixed_point.h"
#include "raster/int_edges.h"
#include "raster/textured_spans.h"
#include "raster/triangle_walk.h"

namespace {

// An edge carries [x, z, 0, 0] and the coordinates [tu, tv, eu, ev], each
// 24.8; a span's values are the depth and the coordinates in that order.
static_assert(DtDepth == 0 && DtTexU == 1 && DtTexV == 2 && DtEnvU == 3 && DtEnvV == 4);
using DtEdge = LaneEdge<2>;

DoubleTextureShade ShadeOf(const RasterContext& c) { return {SurfaceTexture(c), c.maps->EnvironmentMap.data()}; }

template <class Rows>
inline void DoubleTextureTriangleWith(const CornerRefs& t, const RasterContext& c, Rows&& rows) {
    const CornerRefs sorted = SortedByRow(t);
    const VertexSetup* const* v = sorted.v;
    int32_t y[3];
    __m128i place[3], coord[3];  // whole [x, z, 0, 0] and [tu, tv, eu, ev]
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(v[i]->point);
        place[i] = _mm_setr_epi32(PointColumn(v[i]->point), v[i]->depthWord, 0, 0);
        coord[i] = _mm_setr_epi32(static_cast<uint16_t>(v[i]->tex.u), static_cast<uint16_t>(v[i]->tex.v),
                                  static_cast<uint16_t>(v[i]->env.u), static_cast<uint16_t>(v[i]->env.v));
    }
    int lo, hi;
    SpanColumns(c, lo, hi);
    const DoubleTextureShade shade = ShadeOf(c);
    WalkTriangle(
        y, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height),
        [&](int from, int to, bool stepped) {
            DtEdge e;
            e.v[0] = _mm_slli_epi32(place[from], 8);
            e.v[1] = _mm_slli_epi32(coord[from], 8);
            e.dv[0] = e.dv[1] = _mm_setzero_si128();
            if (!stepped) return e;
            const int32_t dy = y[to] - y[from];
            e.dv[0] = TruncatedQuotients(_mm_slli_epi32(_mm_sub_epi32(place[to], place[from]), 8), dy);
            const __m128 reciprocal = _mm_set1_ps(1.0f / static_cast<float>(dy));
            e.dv[1] = _mm_cvtps_epi32(
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_slli_epi32(_mm_sub_epi32(coord[to], coord[from]), 8)), reciprocal));
            return e;
        },
        [&](int row, const DtEdge& l, const DtEdge& r) {
            CoordinateSpanBetween<false>(c, row, l, r, lo, hi, shade, rows);
        });
}

using DtDraw = void (*)(const CornerRefs&, const RasterContext&);

void DoubleTextureTrianglePlain(const CornerRefs& t, const RasterContext& c) {
    DoubleTextureTriangleWith(t, c, PlainRows{});
}
__attribute__((flatten)) void DoubleTextureTriangleSse(const CornerRefs& t, const RasterContext& c) {
    DoubleTextureTriangleWith(t, c, Sse41Rows{});
}
// In the avx2 region, as GouraudTriangleAvx2 is, so that the kernel inlines.
QV_AVX2_BEGIN
__attribute__((flatten)) void DoubleTextureTriangleAvx2(const CornerRefs& t, const RasterContext& c) {
    DoubleTextureTriangleWith(t, c, Avx2Rows{});
}
QV_AVX2_END

}  // namespace

void DoubleTextureSpan(SpanPath path, int y, SpanEnd<DtCount> a, SpanEnd<DtCount> b, const RasterContext& c) {
    if (y < c.band.ymin || y >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    const __m128i ta = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.value + DtTexU));
    const __m128i tb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.value + DtTexU));
    CoordinateSpan<false>(c, static_cast<size_t>(y) * c.width, a.x, a.value[DtDepth], ta, b.x, b.value[DtDepth], tb,
                          lo, hi, ShadeOf(c), RowsOnPath(path));
}

void DoubleTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c) {
    DoubleTextureCornersOn(path, CornersOf(t), c);
}

void DoubleTextureCornersOn(SpanPath path, const CornerRefs& t, const RasterContext& c) {
    ForPath<DtDraw>(path, DoubleTextureTrianglePlain, DoubleTextureTriangleSse, DoubleTextureTriangleAvx2)(t, c);
}

void DoubleTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    DoubleTextureTriangleOn(FastestSpanPath(), t, c);
}

void DoubleTextureCorners(const CornerRefs& t, const RasterContext& c) {
    DoubleTextureCornersOn(FastestSpanPath(), t, c);
}
