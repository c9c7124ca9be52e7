// The triangle walk and span set-up shared by the per-pixel float modes
// (Phong, textured Phong, glass), and the lane types their span kernels are
// written against.
//
// Conventions:
//  - Edge x positions are 22.10 fixed point (x * 1024); a span end is the
//    position shifted right by 10, which rounds towards minus infinity.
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

#include "raster/raster.h"
#include "raster/simd.h"

// The rectangle a call may write, cut down to the view.
inline ScreenBand ClampBand(const RasterContext& c) {
    ScreenBand b = c.band;
    b.ymax = static_cast<uint16_t>(std::min<int>(b.ymax, c.height));
    b.xmax = static_cast<uint16_t>(std::min<int>(b.xmax, c.width));
    return b;
}

template <int K>
struct WalkVertex {
    int x, y;
    __m128 v[K];
};

template <int K>
struct WalkEdge {
    int32_t x, dx;  // 22.10
    __m128 v[K], dv[K];
};

template <int K>
inline WalkEdge<K> StartEdge(const WalkVertex<K>& from, const WalkVertex<K>& to) {
    WalkEdge<K> e;
    const int dy = to.y - from.y;
    e.x = from.x * 1024;
    // Truncated towards zero, so the edge never passes its end column.
    e.dx = dy == 0 ? 0 : (to.x - from.x) * 1024 / dy;
    const __m128 rows = _mm_set1_ps(static_cast<float>(dy));
    for (int k = 0; k < K; ++k) {
        e.v[k] = from.v[k];
        e.dv[k] = dy == 0 ? _mm_setzero_ps() : _mm_div_ps(_mm_sub_ps(to.v[k], from.v[k]), rows);
    }
    return e;
}

template <int K>
inline void StepEdge(WalkEdge<K>& e) {
    e.x += e.dx;
    for (int k = 0; k < K; ++k) e.v[k] = _mm_add_ps(e.v[k], e.dv[k]);
}

// Walks rows y0 .. y2 - 1 of the triangle, calling
// row(y, xLong, valuesLong, xShort, valuesShort) for the rows inside the band.
// Every triangle whose rows and columns overlap the band is walked, even
// when none of its corners lies inside: a large triangle must not lose its
// middle when the view is cut into bands.
template <int K, class RowFn>
inline void WalkTriangle(WalkVertex<K> p[3], const ScreenBand& band, RowFn&& row) {
    // Stable bubble sort on y: vertices sharing a row keep face order.
    for (;;) {
        if (p[0].y > p[1].y) std::swap(p[0], p[1]);
        if (p[1].y > p[2].y) {
            std::swap(p[1], p[2]);
            continue;
        }
        break;
    }
    const int y0 = p[0].y, y1 = p[1].y, y2 = p[2].y;
    if (y0 == y2 || y2 <= band.ymin || y0 >= band.ymax) return;
    const int minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
    if (maxX <= band.xmin || minX >= band.xmax) return;

    WalkEdge<K> lng = StartEdge(p[0], p[2]);
    WalkEdge<K> shrt = StartEdge(p[0], p[1]);
    auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            if (y >= band.ymax) return false;
            if (y >= band.ymin) row(y, lng.x >> 10, lng.v, shrt.x >> 10, shrt.v);
            StepEdge(lng);
            StepEdge(shrt);
        }
        return true;
    };
    if (!rows(y0, y1)) return;
    shrt = StartEdge(p[1], p[2]);
    rows(y1, y2);
}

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
inline bool PrepareSpan(int xa, const __m128* va, int xb, const __m128* vb, const ScreenBand& band, SpanRamp<K>& r) {
    if (xa == xb) return false;  // a span never draws a single column
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(va, vb);
    }
    if (xa >= band.xmax || xb <= band.xmin) return false;
    const __m128 n = _mm_set1_ps(static_cast<float>(xb - xa));
    for (int k = 0; k < K; ++k) {
        _mm_store_ps(r.base + 4 * k, va[k]);
        _mm_store_ps(r.step + 4 * k, _mm_div_ps(_mm_sub_ps(vb[k], va[k]), n));
    }
    r.xa = xa;
    r.start = std::max<int>(xa, band.xmin);
    r.end = std::min<int>(xb, band.xmax);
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
    if (!PrepareSpan(xa, va, xb, vb, band, r)) return;
    Family::Fill(r, c, static_cast<size_t>(y) * c.width, kernel);
}

template <class Family, class Kernel>
inline void FloatTriangle(const TriangleSetup& t, const RasterContext& c) {
    WalkVertex<Family::K> p[3];
    for (int i = 0; i < 3; ++i) {
        p[i].x = PointColumn(t.v[i].point);
        p[i].y = PointRow(t.v[i].point);
        Family::Load(t.v[i], p[i].v);
    }
    const ScreenBand band = ClampBand(c);
    Kernel kernel(c);
    KeepInMemory(kernel);
    WalkTriangle<Family::K>(p, band, [&](int y, int xa, const __m128* va, int xb, const __m128* vb) {
        FloatRow<Family>(y, xa, va, xb, vb, c, band, kernel);
    });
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
void FloatTriangleScalar(const TriangleSetup& t, const RasterContext& c) {
    FloatTriangle<Family, typename Family::Scalar>(t, c);
}
template <class Family>
__attribute__((flatten)) void FloatTriangleSse(const TriangleSetup& t, const RasterContext& c) {
    FloatTriangle<Family, typename Family::Narrow>(t, c);
}
template <class Family>
__attribute__((target("avx2"), flatten)) void FloatTriangleAvx2(const TriangleSetup& t, const RasterContext& c) {
    FloatTriangle<Family, typename Family::Wide>(t, c);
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
void FloatTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    switch (ResolveSpanPath(path)) {
        case SpanPath::Best:  // resolved, not reached
        case SpanPath::Scalar: FloatTriangleScalar<Family>(t, c); break;
        case SpanPath::Sse41: FloatTriangleSse<Family>(t, c); break;
        case SpanPath::Avx2: FloatTriangleAvx2<Family>(t, c); break;
    }
}

template <class Family>
void FloatSpanAt(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c, SpanPath path) {
    switch (ResolveSpanPath(path)) {
        case SpanPath::Best:  // resolved, not reached
        case SpanPath::Scalar: FloatSpanScalar<Family>(y, a, xa, b, xb, c); break;
        case SpanPath::Sse41: FloatSpanSse<Family>(y, a, xa, b, xb, c); break;
        case SpanPath::Avx2: FloatSpanAvx2<Family>(y, a, xa, b, xb, c); break;
    }
}

// Entry points on a chosen path (the public triangles take the widest the
// processor has); the spans take one row's two ends.
void PhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path);
void TexturedPhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path);
void GlassTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path);

void PhongSpan(int y, int xa, const Vec4& na, float za, int xb, const Vec4& nb, float zb, const RasterContext& c,
               SpanPath path);
// uvz: texture u, v and depth.
void TexturedPhongSpan(int y, int xa, const Vec4& na, const Vec4& uvza, int xb, const Vec4& nb, const Vec4& uvzb,
                       const RasterContext& c, SpanPath path);
void GlassSpan(int y, int xa, const Vec4& na, int xb, const Vec4& nb, const RasterContext& c, SpanPath path);
