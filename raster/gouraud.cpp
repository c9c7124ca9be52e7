// Triangles with blue, green and red interpolated between the vertices,
// under an integer depth test. Values are 24.8 and every increment, along
// the edges and across the spans, is a reciprocal step: one division per
// edge or span instead of one per value.
#include "raster/gouraud.h"

#include <immintrin.h>

#include <algorithm>

#include "raster/fixed_point.h"
#include "raster/flat.h"
#include "raster/int_kernels.h"
#include "raster/triangle_walk.h"

namespace {

struct GouraudVertex {
    int32_t x, z, b, g, r;
};

// Plain members rather than arrays, so that the accumulators live in
// registers through the row loop.
struct GouraudEdge {
    int32_t x, z, b, g, r;       // 24.8 accumulators
    int32_t dx, dz, db, dg, dr;  // per row

    GouraudEdge(const GouraudVertex& from, const GouraudVertex& to, int32_t dy, bool stepped) {
        x = Fixed8::From(from.x), z = Fixed8::From(from.z);
        b = Fixed8::From(from.b), g = Fixed8::From(from.g), r = Fixed8::From(from.r);
        dx = dz = db = dg = dr = 0;
        if (!stepped) return;
        const ReciprocalStep step(dy);
        dx = step(to.x, from.x), dz = step(to.z, from.z);
        db = step(to.b, from.b), dg = step(to.g, from.g), dr = step(to.r, from.r);
    }
    void Skip(int32_t rows) {
        x = WrapAdd(x, WrapMul(dx, rows)), z = WrapAdd(z, WrapMul(dz, rows));
        b = WrapAdd(b, WrapMul(db, rows)), g = WrapAdd(g, WrapMul(dg, rows));
        r = WrapAdd(r, WrapMul(dr, rows));
    }
    void Step() {
        x = WrapAdd(x, dx), z = WrapAdd(z, dz), b = WrapAdd(b, db), g = WrapAdd(g, dg), r = WrapAdd(r, dr);
    }
    GouraudEnd End() const {
        return {Fixed8::Whole(x),
                {static_cast<int16_t>(b >> 8), static_cast<int16_t>(g >> 8), static_cast<int16_t>(r >> 8)},
                z};
    }
};

// rows(shade, row, x, end, value, step): a path's row kernel.
template <class Rows>
inline void SpanRow(int row, const GouraudEnd& ea, const GouraudEnd& eb, const RasterContext& c, Rows&& rows) {
    if (row < c.band.ymin || row >= c.band.ymax || row < 0 || row >= c.height) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent s;
    const GouraudEnd* left = &ea;
    const GouraudEnd* right = &eb;
    if (!PrepareSpan(ea.x, left, eb.x, right, lo, hi, s)) return;
    const GouraudEnd &a = *left, &b = *right;
    const ReciprocalStep step(s.right - s.left);
    // The depth ends are already 24.8: 32-bit difference and product, which
    // wrap for a very steep span.
    const int32_t dz = step.Fixed(WrapSub(b.z, a.z));
    int32_t dc[3];
    for (int i = 0; i < 3; ++i) dc[i] = step(b.colour[i], a.colour[i]);
    int32_t xl = s.left, zl = a.z;
    int16_t cl[3] = {a.colour[0], a.colour[1], a.colour[2]};
    if (xl <= 0) {
        // Clipped at column 0: each word gains the integer part of m steps.
        const int32_t m = -xl;
        zl = WrapAdd(zl, WrapMul(dz, m));
        for (int i = 0; i < 3; ++i) cl[i] = static_cast<int16_t>(cl[i] + (WrapMul(dc[i], m) >> 8));
        xl = 0;
    }
    // Words are signed, so a colour that has undershot 0 stays below 0 and
    // saturates to 0 rather than wrapping to white.
    const int32_t skip = s.first - xl;
    const int32_t value[4] = {WrapAdd(zl, WrapMul(dz, skip)), WrapAdd(cl[0] * 256, WrapMul(dc[0], skip)),
                              WrapAdd(cl[1] * 256, WrapMul(dc[1], skip)), WrapAdd(cl[2] * 256, WrapMul(dc[2], skip))};
    const int32_t steps[4] = {dz, dc[0], dc[1], dc[2]};
    const size_t base = static_cast<size_t>(row) * c.width;
    rows(GouraudShade{}, IntegerRow{c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, hi}, s.first, s.end,
         value, steps);
}

// The triangle walk for one row kernel, flattened so that the kernel
// inlines into it.
template <class Rows>
inline void GouraudTriangleWith(const CornerRefs& t, const RasterContext& c, Rows&& rows) {
    const PackedPoint points[3] = {t.v[0]->point, t.v[1]->point, t.v[2]->point};
    int order[3];
    SortThreeByRow(points, order);
    // The colour words are read as unsigned.
    int32_t y[3];
    GouraudVertex vertex[3];
    for (int i = 0; i < 3; ++i) {
        const VertexSetup& v = *t.v[order[i]];
        y[i] = PointRow(v.point);
        vertex[i] = {PointColumn(v.point), v.depthWord, v.colour[0], v.colour[1], v.colour[2]};
    }
    // The rows of the triangle that lie in the band, whether or not a
    // vertex does.
    WalkTriangle(
        y, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height),
        [&](int from, int to, bool stepped) { return GouraudEdge(vertex[from], vertex[to], y[to] - y[from], stepped); },
        [&](int row, const GouraudEdge& l, const GouraudEdge& r) { SpanRow(row, l.End(), r.End(), c, rows); });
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
    SpanRow(row, a, b, c,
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
