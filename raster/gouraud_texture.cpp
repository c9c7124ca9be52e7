// Gouraud shading with texture: each pixel is the texel scaled channel by
// channel by the interpolated light colour, (texel * (colour >> 8)) >> 8.
//
// Colours and u, v are 24.8; the depth is z x 128 here, not x 256, both in
// the walk and in the depth buffer. Every step is a truncating division.
#include <algorithm>

#include "maps/maps.h"
#include "raster/fixed_point.h"
#include "raster/int_edges.h"
#include "raster/textured_spans.h"
#include "raster/triangle_walk.h"

namespace {

// An edge carries [blue, green, red, depth] and [u, v, x, 0]: the span's
// values in the kernel's order, then the column.
static_assert(GtBlue == 0 && GtGreen == 1 && GtRed == 2 && GtDepth == 3 && GtU == 4 && GtV == 5);
constexpr int ColumnLane = 2;
using GtEdge = LaneEdge<2>;

template <class Rows>
inline void GouraudTextureTriangleWith(const CornerRefs& t, const RasterContext& c, Rows&& rows) {
    const CornerRefs sorted = SortedByRow(t);
    const VertexSetup* const* v = sorted.v;
    int32_t y[3];
    __m128i light[3], map[3];  // the starts in 24.8 (depth x 128), and the whole [u, v, x, 0]
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(v[i]->point);
        light[i] = _mm_setr_epi32(v[i]->colour[0] * 256, v[i]->colour[1] * 256, v[i]->colour[2] * 256,
                                  v[i]->depthWord * 128);
        map[i] = _mm_setr_epi32(v[i]->tex.u, v[i]->tex.v, PointColumn(v[i]->point), 0);
    }
    int lo, hi;
    SpanColumns(c, lo, hi);
    const GouraudTextureShade shade{SurfaceTexture(c)};
    WalkTriangle(
        y, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height),
        [&](int from, int to, bool stepped) {
            GtEdge e;
            e.v[0] = light[from];
            e.v[1] = _mm_slli_epi32(map[from], 8);
            e.dv[0] = e.dv[1] = _mm_setzero_si128();
            if (!stepped) return e;
            const int32_t dy = y[to] - y[from];
            e.dv[0] = TruncatedQuotients(_mm_sub_epi32(light[to], light[from]), dy);
            // u and v differ as 16-bit words, the column as it is.
            const __m128i difference = _mm_blend_epi16(_mm_slli_epi32(_mm_sub_epi32(map[to], map[from]), 8),
                                                       _mm_slli_epi32(WordDifferences(map[to], map[from]), 8), 0x0F);
            e.dv[1] = TruncatedQuotients(difference, dy);
            return e;
        },
        [&](int row, const GtEdge& l, const GtEdge& r) {
            TruncatedSpanBetween<1, ColumnLane>(c, row, l, r, lo, hi, shade, rows);
        });
}

using GtDraw = void (*)(const CornerRefs&, const RasterContext&);

void GouraudTextureTrianglePlain(const CornerRefs& t, const RasterContext& c) {
    GouraudTextureTriangleWith(t, c, PlainRows{});
}
__attribute__((flatten)) void GouraudTextureTriangleSse(const CornerRefs& t, const RasterContext& c) {
    GouraudTextureTriangleWith(t, c, Sse41Rows{});
}
// In the avx2 region, as GouraudTriangleAvx2 is, so that the kernel inlines.
QV_AVX2_BEGIN
__attribute__((flatten)) void GouraudTextureTriangleAvx2(const CornerRefs& t, const RasterContext& c) {
    GouraudTextureTriangleWith(t, c, Avx2Rows{});
}
QV_AVX2_END

}  // namespace

void GouraudTextureSpan(SpanPath path, int y, SpanEnd<GtCount> a, SpanEnd<GtCount> b, const RasterContext& c) {
    if (y < c.band.ymin || y >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    auto lanes = [](const SpanEnd<GtCount>& e, __m128i (&out)[2]) {
        out[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.value));
        out[1] = _mm_setr_epi32(e.value[GtU], e.value[GtV], 0, 0);
    };
    __m128i va[2], vb[2];
    lanes(a, va);
    lanes(b, vb);
    TruncatedSpan<2>(c, static_cast<size_t>(y) * c.width, a.x, va, b.x, vb, lo, hi,
                     GouraudTextureShade{SurfaceTexture(c)}, RowsOnPath(path));
}

void GouraudTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c) {
    GouraudTextureCornersOn(path, CornersOf(t), c);
}

void GouraudTextureCornersOn(SpanPath path, const CornerRefs& t, const RasterContext& c) {
    ForPath<GtDraw>(path, GouraudTextureTrianglePlain, GouraudTextureTriangleSse, GouraudTextureTriangleAvx2)(t, c);
}

void GouraudTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    GouraudTextureTriangleOn(FastestSpanPath(), t, c);
}

void GouraudTextureCorners(const CornerRefs& t, const RasterContext& c) {
    GouraudTextureCornersOn(FastestSpanPath(), t, c);
}
