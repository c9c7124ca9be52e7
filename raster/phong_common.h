// The edges, span ramps and entry points shared by the per-pixel float
// modes (Phong, textured Phong, glass).
//
// Conventions:
//  - Edge columns are 22.10 (Fixed10); a span end is the column's whole part.
//  - Every other edge value (normal, depth, texture u, v) is a four-lane
//    float vector stepped by repeated addition from the triangle's top row,
//    so a row's values are the same whichever band draws it.
//  - Inside a span a pixel's values are start + k * step with k its distance
//    from the span's left end, never a running sum: a pixel does not depend
//    on where a band or a group of lanes begins, and the scalar, 4-lane and
//    8-lane kernels give the same picture.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "raster/fixed_point.h"
#include "raster/raster.h"
#include "raster/simd.h"
#include "raster/triangle_walk.h"

// The rectangle a call may write, cut down to the view.
inline ScreenBand ClampBand(const RasterContext& c) {
    ScreenBand b = c.band;
    b.ymax = static_cast<uint16_t>(std::min<int>(b.ymax, c.height));
    b.xmax = static_cast<uint16_t>(std::min<int>(b.xmax, c.width));
    return b;
}

template <int K>
struct WalkVertex {
    int32_t x, y;
    __m128 v[K];
};

// An edge of the float walk: the column in 22.10, the other values float
// vectors rounded after every row's addition.
template <int K>
struct FloatEdge {
    int32_t x, dx;
    __m128 v[K], dv[K];

    FloatEdge(const WalkVertex<K>& from, const WalkVertex<K>& to, bool stepped) {
        x = Fixed10::From(from.x);
        for (int k = 0; k < K; ++k) v[k] = from.v[k];
        dx = 0;
        for (int k = 0; k < K; ++k) dv[k] = _mm_setzero_ps();
        if (!stepped) return;
        const int32_t dy = to.y - from.y;
        // Truncated towards zero, so the edge never passes its end column.
        dx = Fixed10::Slope(to.x - from.x, dy);
        const __m128 rows = _mm_set1_ps(static_cast<float>(dy));
        for (int k = 0; k < K; ++k) dv[k] = _mm_div_ps(_mm_sub_ps(to.v[k], from.v[k]), rows);
    }
    void Skip(int32_t rows) {
        for (int32_t i = 0; i < rows; ++i) Step();
    }
    void Step() {
        x += dx;
        for (int k = 0; k < K; ++k) v[k] = _mm_add_ps(v[k], dv[k]);
    }
};

// One span, ordered and clipped: pixels start .. end - 1 of the row; the
// value of lane j of vector k at column x is base[4k + j] + (x - xa) * step[4k + j].
// limit is the band's end column.
template <int K>
struct SpanRamp {
    int xa, start, end, limit;
    alignas(16) float base[4 * K];
    alignas(16) float step[4 * K];
};

template <int K>
inline bool PrepareRamp(int xa, const __m128* va, int xb, const __m128* vb, const ScreenBand& band, SpanRamp<K>& r) {
    SpanExtent s;
    if (!PrepareSpan(xa, va, xb, vb, band.xmin, band.xmax, s)) return false;
    const __m128 n = _mm_set1_ps(static_cast<float>(s.right - s.left));
    for (int k = 0; k < K; ++k) {
        _mm_store_ps(r.base + 4 * k, va[k]);
        _mm_store_ps(r.step + 4 * k, _mm_div_ps(_mm_sub_ps(vb[k], va[k]), n));
    }
    r.xa = s.left;
    r.start = s.first;
    r.end = s.end;
    r.limit = band.xmax;
    return true;
}

inline __m128 LoadVec4(const Vec4& v) { return _mm_load_ps(&v.x); }

// Hides a kernel's constants from alias analysis. Otherwise the compiler
// hoists their loads out of the group loop and, short of registers, copies
// them all to the stack once per span, which costs more than the short
// spans' shading; left in memory they are plain operands.
template <class T>
inline void KeepInMemory(const T& object) {
    asm volatile("" : : "r"(&object) : "memory");
}

// The float depth buffer shares storage with the integer one.
inline float* FloatDepth(const RasterContext& c) { return reinterpret_cast<float*>(c.depth); }

inline uint32_t PackPixel(int32_t b, int32_t g, int32_t r) {
    return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16);
}

// The walk, span and entry points of one float family. A Family names K,
// the vectors walked; Scalar, Narrow and Wide, its kernels of one, four and
// eight lanes (each built from the context, with Finish() to shade what it
// holds back); Load, a vertex's vectors; and Fill, one prepared span of a
// row handed to a kernel.
template <class Family, class Kernel>
inline void FloatRow(int y, int xa, const __m128* va, int xb, const __m128* vb, const RasterContext& c,
                     const ScreenBand& band, Kernel& kernel) {
    SpanRamp<Family::K> r;
    if (!PrepareRamp(xa, va, xb, vb, band, r)) return;
    Family::Fill(r, c, y, kernel);
}

// Calls row(y, xa, va, xb, vb) for every row of the triangle inside the
// band, with the two edges' columns and vectors.
template <class Family, class Row>
inline void FloatTriangleRows(const CornerRefs& t, const ScreenBand& band, Row&& row) {
    using Edge = FloatEdge<Family::K>;
    const PackedPoint points[3] = {t.v[0]->point, t.v[1]->point, t.v[2]->point};
    int order[3];
    SortThreeByRow(points, order);
    WalkVertex<Family::K> p[3];
    int32_t y[3];
    for (int i = 0; i < 3; ++i) {
        p[i].x = PointColumn(points[order[i]]);
        y[i] = p[i].y = PointRow(points[order[i]]);
        Family::Load(*t.v[order[i]], p[i].v);
    }
    // Every triangle whose rows and columns overlap the band is walked, even
    // when none of its corners lies inside: a large triangle must not lose
    // its middle when the view is cut into bands.
    const int32_t minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
    if (maxX <= band.xmin || minX >= band.xmax) return;
    WalkTriangle(
        y, band.ymin, band.ymax, [&](int from, int to, bool stepped) { return Edge(p[from], p[to], stepped); },
        [&](int y, const Edge& longEdge, const Edge& shortEdge) {
            row(y, Fixed10::Whole(longEdge.x), longEdge.v, Fixed10::Whole(shortEdge.x), shortEdge.v);
        });
}

template <class Family, class Kernel>
inline void FloatTriangle(const CornerRefs& t, const RasterContext& c, const ScreenBand& band, Kernel& kernel) {
    FloatTriangleRows<Family>(t, band, [&](int y, int xa, const __m128* va, int xb, const __m128* vb) {
        FloatRow<Family>(y, xa, va, xb, vb, c, band, kernel);
    });
}

// face(t[i]) for each face in turn. The corners of a large mesh lie
// scattered over more memory than the caches hold: asked for a few faces
// ahead, they are there when needed.
template <class Face>
inline void ForEachFloatFace(const CornerRefs* t, size_t count, Face&& face) {
    constexpr size_t Ahead = 4;
    for (size_t i = 0; i < count; ++i) {
        const CornerRefs& next = t[std::min(i + Ahead, count - 1)];
        for (int k = 0; k < 3; ++k) {
            _mm_prefetch(reinterpret_cast<const char*>(next.v[k]), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(next.v[k]) + sizeof(VertexSetup) - 1, _MM_HINT_T0);
        }
        face(t[i]);
    }
}

// Triangles one after another through one kernel: its lanes are set up
// once, and the groups it holds back are shaded side by side across faces
// (in the order they were queued, so an overlap ends as if drawn in turn).
template <class Family, class Kernel>
inline void FloatTriangles(const CornerRefs* t, size_t count, const RasterContext& c) {
    const ScreenBand band = ClampBand(c);
    Kernel kernel(c);
    KeepInMemory(kernel);
    ForEachFloatFace(t, count, [&](const CornerRefs& face) { FloatTriangle<Family>(face, c, band, kernel); });
    kernel.Finish();
}

template <class Family, class Kernel>
inline void FloatSpan(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c) {
    const ScreenBand band = ClampBand(c);
    if (y < band.ymin || y >= band.ymax) return;
    Kernel kernel(c);
    FloatRow<Family>(y, xa, a, xb, b, c, band, kernel);
    kernel.Finish();
}

// Each width is one flattened function, so the lane helpers inline into
// code of the right target.
template <class Family>
void FloatTrianglesScalar(const CornerRefs* t, size_t count, const RasterContext& c) {
    FloatTriangles<Family, typename Family::Scalar>(t, count, c);
}
template <class Family>
__attribute__((flatten)) void FloatTrianglesSse(const CornerRefs* t, size_t count, const RasterContext& c) {
    FloatTriangles<Family, typename Family::Narrow>(t, count, c);
}
template <class Family>
__attribute__((target("avx2"), flatten)) void FloatTrianglesAvx2(const CornerRefs* t, size_t count,
                                                                 const RasterContext& c) {
    FloatTriangles<Family, typename Family::Wide>(t, count, c);
}
template <class Family>
void FloatSpanScalar(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c) {
    FloatSpan<Family, typename Family::Scalar>(y, a, xa, b, xb, c);
}
template <class Family>
__attribute__((flatten)) void FloatSpanSse(int y, const __m128* a, int xa, const __m128* b, int xb,
                                           const RasterContext& c) {
    FloatSpan<Family, typename Family::Narrow>(y, a, xa, b, xb, c);
}
template <class Family>
__attribute__((target("avx2"), flatten)) void FloatSpanAvx2(int y, const __m128* a, int xa, const __m128* b, int xb,
                                                            const RasterContext& c) {
    FloatSpan<Family, typename Family::Wide>(y, a, xa, b, xb, c);
}

template <class Family>
void FloatTrianglesAt(const CornerRefs* t, size_t count, const RasterContext& c, SpanPath path) {
    using Draw = void (*)(const CornerRefs*, size_t, const RasterContext&);
    ForPath<Draw>(path, FloatTrianglesScalar<Family>, FloatTrianglesSse<Family>,
                  FloatTrianglesAvx2<Family>)(t, count, c);
}

template <class Family>
void FloatSpanAt(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c, SpanPath path) {
    using Fill = void (*)(int, const __m128*, int, const __m128*, int, const RasterContext&);
    ForPath<Fill>(path, FloatSpanScalar<Family>, FloatSpanSse<Family>, FloatSpanAvx2<Family>)(y, a, xa, b, xb, c);
}

// Entry points on a chosen path (the public triangles take the widest the
// processor has); the spans take one row's two ends.
void PhongTrianglesAt(const CornerRefs* t, size_t count, const RasterContext& c, SpanPath path);
void TexturedPhongTrianglesAt(const CornerRefs* t, size_t count, const RasterContext& c, SpanPath path);
void GlassTrianglesAt(const CornerRefs* t, size_t count, const RasterContext& c, SpanPath path);
// Lights what Phong triangles drawn with c.deferred left in its buffer.
void PhongResolveAt(const RasterContext& c, SpanPath path);
inline void PhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    const CornerRefs corners = CornersOf(t);
    PhongTrianglesAt(&corners, 1, c, path);
}
inline void TexturedPhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    const CornerRefs corners = CornersOf(t);
    TexturedPhongTrianglesAt(&corners, 1, c, path);
}
inline void GlassTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    const CornerRefs corners = CornersOf(t);
    GlassTrianglesAt(&corners, 1, c, path);
}

void PhongSpan(int y, int xa, const Vec4& na, float za, int xb, const Vec4& nb, float zb, const RasterContext& c,
               SpanPath path);
// uvz: texture u, v and depth.
void TexturedPhongSpan(int y, int xa, const Vec4& na, const Vec4& uvza, int xb, const Vec4& nb, const Vec4& uvzb,
                       const RasterContext& c, SpanPath path);
void GlassSpan(int y, int xa, const Vec4& na, int xb, const Vec4& nb, const RasterContext& c, SpanPath path);
