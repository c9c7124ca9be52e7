// Triangles with blue, green and red interpolated between the vertices,
// under an integer depth test. Values are 24.8 and every increment, along
// the edges and across the spans, is a reciprocal step: one division per
// edge or span instead of one per value.
#include "raster/gouraud.h"

#include <immintrin.h>

#include <algorithm>
#include <utility>

#include "raster/fixed_point.h"
#include "raster/flat.h"
#include "raster/int_kernels.h"
#include "raster/triangle_walk.h"

namespace {

// Depth and colour travel together as four lanes [z, b, g, r], each in
// 24.8; the column beside them.
constexpr int DepthLane = 0x03;  // _mm_blend_epi16 mask of lane 0

// The colour words a lane set stands for: the whole parts of the colour
// lanes cut to 16 bits, the depth lane as it is.
inline __m128i Words(__m128i v) { return _mm_blend_epi16(_mm_srai_epi32(_mm_slli_epi32(v, 8), 16), v, DepthLane); }

// Differences of 16-bit words, to 24.8 steps: (difference x q) >> 7 with
// q the reciprocal of the rows or columns (see ReciprocalStep).
inline __m128i WordSteps(__m128i to, __m128i from, int32_t q) {
    const __m128i d = _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(to, from), 16), 16);
    return _mm_srai_epi32(_mm_mullo_epi32(d, _mm_set1_epi32(q)), 7);
}

struct GouraudEdge {
    int32_t x, dx;  // 24.8
    __m128i v, dv;  // [z, b, g, r], per row

    // from and to hold the whole vertex words [z, b, g, r].
    GouraudEdge(int32_t fromX, __m128i from, int32_t toX, __m128i to, int32_t dy, bool stepped) {
        x = Fixed8::From(fromX), dx = 0;
        v = _mm_slli_epi32(from, 8), dv = _mm_setzero_si128();
        if (!stepped) return;
        const ReciprocalStep step(dy);
        dx = step(toX, fromX);
        dv = WordSteps(to, from, step.q);
    }
    void Skip(int32_t rows) {
        x = WrapAdd(x, WrapMul(dx, rows));
        v = _mm_add_epi32(v, _mm_mullo_epi32(dv, _mm_set1_epi32(rows)));
    }
    void Step() {
        x = WrapAdd(x, dx);
        v = _mm_add_epi32(v, dv);
    }
};

// Columns [xa, xb) of a row, given in either order, cut to [lo, hi); va and
// vb are the ends' lanes. rows(shade, row, x, end, value, step): a path's
// row kernel.
template <class Rows>
inline void SpanRow(size_t base, int xa, __m128i va, int xb, __m128i vb, int lo, int hi,
                                           const RasterContext& c, Rows&& rows) {
    if (xa == xb) return;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(va, vb);
    }
    if (xb <= lo || xa >= hi) return;
    const int first = std::max(xa, lo), end = std::min(xb, hi);
    const ReciprocalStep step(xb - xa);
    const __m128i wa = Words(va), wb = Words(vb);
    // The depth ends are already 24.8: 32-bit difference and product, which
    // wrap for a very steep span, then >> 15.
    const __m128i depthStep = _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(vb, va), _mm_set1_epi32(step.q)), 15);
    const __m128i steps = _mm_blend_epi16(WordSteps(wb, wa, step.q), depthStep, DepthLane);
    __m128i start = wa;
    int xl = xa;
    if (xl <= 0) {
        // Clipped at column 0: the depth gains m steps, each word the
        // integer part of m steps, within 16 bits.
        const __m128i moved = _mm_mullo_epi32(steps, _mm_set1_epi32(-xl));
        const __m128i words = _mm_srai_epi32(_mm_slli_epi32(_mm_add_epi32(start, _mm_srai_epi32(moved, 8)), 16), 16);
        start = _mm_blend_epi16(words, _mm_add_epi32(start, moved), DepthLane);
        xl = 0;
    }
    // Words are signed, so a colour that has undershot 0 stays below 0 and
    // saturates to 0 rather than wrapping to white.
    const __m128i from = _mm_blend_epi16(_mm_slli_epi32(start, 8), start, DepthLane);
    alignas(16) int32_t value[4], stepOf[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(value),
                    _mm_add_epi32(from, _mm_mullo_epi32(steps, _mm_set1_epi32(first - xl))));
    _mm_store_si128(reinterpret_cast<__m128i*>(stepOf), steps);
    rows(GouraudShade{}, IntegerRow{c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, hi}, first, end,
         value, stepOf);
}

// The triangle walk for one row kernel, flattened so that the kernel
// inlines into it.
template <class Rows>
inline void GouraudTriangleWith(const CornerRefs& t, const RasterContext& c, Rows&& rows) {
    const PackedPoint points[3] = {t.v[0]->point, t.v[1]->point, t.v[2]->point};
    int order[3];
    SortThreeByRow(points, order);
    // The colour words are read as unsigned.
    int32_t y[3], x[3];
    __m128i words[3];
    for (int i = 0; i < 3; ++i) {
        const VertexSetup& v = *t.v[order[i]];
        y[i] = PointRow(v.point);
        x[i] = PointColumn(v.point);
        words[i] = _mm_setr_epi32(v.depthWord, v.colour[0], v.colour[1], v.colour[2]);
    }
    int lo, hi;
    SpanColumns(c, lo, hi);
    // The rows of the triangle that lie in the band, whether or not a
    // vertex does.
    WalkTriangle(
        y, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height),
        [&](int from, int to, bool stepped) {
            return GouraudEdge(x[from], words[from], x[to], words[to], y[to] - y[from], stepped);
        },
        [&](int row, const GouraudEdge& l, const GouraudEdge& r) {
            SpanRow(static_cast<size_t>(row) * c.width, Fixed8::Whole(l.x), l.v, Fixed8::Whole(r.x), r.v, lo, hi, c,
                    rows);
        });
}

void GouraudTrianglePlain(const CornerRefs& t, const RasterContext& c) { GouraudTriangleWith(t, c, PlainRows{}); }
__attribute__((flatten)) void GouraudTriangleSse(const CornerRefs& t, const RasterContext& c) {
    GouraudTriangleWith(t, c, Sse41Rows{});
}
// In the avx2 region rather than under the attribute, so that its target
// matches the row kernel's exactly and the kernel inlines.
QV_AVX2_BEGIN
__attribute__((flatten)) void GouraudTriangleAvx2(const CornerRefs& t, const RasterContext& c) {
    GouraudTriangleWith(t, c, Avx2Rows{});
}
QV_AVX2_END

}  // namespace

void GouraudSpan(int row, const GouraudEnd& a, const GouraudEnd& b, const RasterContext& c, SpanPath path) {
    if (row < c.band.ymin || row >= c.band.ymax || row < 0 || row >= c.height) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    auto lanes = [](const GouraudEnd& e) {
        return _mm_setr_epi32(e.z, e.colour[0] * 256, e.colour[1] * 256, e.colour[2] * 256);
    };
    SpanRow(static_cast<size_t>(row) * c.width, a.x, lanes(a), b.x, lanes(b), lo, hi, c,
            [&](const GouraudShade& shade, const IntegerRow& r, int x, int end, const int32_t* value,
                const int32_t* step) { ShadeIntegerRow(path, shade, r, x, end, value, step); });
}

using CornersDraw = void (*)(const CornerRefs&, const RasterContext&);
static CornersDraw GouraudDrawFor(SpanPath path) {
    return ForPath<CornersDraw>(path, GouraudTrianglePlain, GouraudTriangleSse, GouraudTriangleAvx2);
}

void GouraudCornersAt(const CornerRefs& t, const RasterContext& c, SpanPath path) { GouraudDrawFor(path)(t, c); }

void GouraudTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    GouraudCornersAt(CornersOf(t), c, path);
}

void GouraudTriangle(const TriangleSetup& t, const RasterContext& c) { GouraudTriangleAt(t, c, SpanPath::Best); }

void GouraudTriangles(const CornerRefs* t, size_t count, const RasterContext& c) {
    const CornersDraw draw = GouraudDrawFor(SpanPath::Best);
    for (size_t i = 0; i < count; ++i) draw(t[i], c);
}
