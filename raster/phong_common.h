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

enum class SimdLevel { Scalar, Sse, Avx2 };

inline SimdLevel BestSimdLevel() {
    static const SimdLevel level = __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse;
    return level;
}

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

// Scalar forms of the lane operations, with the instructions' behaviour for
// NaN (the second operand wins), so that the reference kernels match the
// vector ones bit for bit.
inline float MinLane(float a, float b) { return a < b ? a : b; }
inline float MaxLane(float a, float b) { return a > b ? a : b; }
inline float RsqrtLane(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
inline int32_t RoundLane(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
inline int32_t TruncLane(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }

// Four pixels at a time (the compile baseline).
struct Lanes4 {
    static constexpr int W = 4;
    using F = __m128;
    using I = __m128i;
    static F Set(float a) { return _mm_set1_ps(a); }
    static F Index() { return _mm_setr_ps(0, 1, 2, 3); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    static F Rsqrt(F a) { return _mm_rsqrt_ps(a); }
    static F Less(F a, F b) { return _mm_cmplt_ps(a, b); }
    static int Mask(F m) { return _mm_movemask_ps(m); }
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F a) { _mm_storeu_ps(p, a); }
    static F Select(F m, F a, F b) { return _mm_blendv_ps(a, b, m); }  // m ? b : a
    static F And(F a, F b) { return _mm_and_ps(a, b); }
    static F FirstLanes(int n) { return _mm_cmplt_ps(Index(), _mm_set1_ps(static_cast<float>(n))); }
    static I LoadI(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void StoreI(uint32_t* p, I a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }
    static I SelectI(F m, I a, I b) { return _mm_blendv_epi8(a, b, _mm_castps_si128(m)); }
    static I Round(F a) { return _mm_cvtps_epi32(a); }
    static I Trunc(F a) { return _mm_cvttps_epi32(a); }
    static F ToFloat(I a) { return _mm_cvtepi32_ps(a); }
    static I SetI(int a) { return _mm_set1_epi32(a); }
    static I AddI(I a, I b) { return _mm_add_epi32(a, b); }
    static I AndI(I a, I b) { return _mm_and_si128(a, b); }
    static I OrI(I a, I b) { return _mm_or_si128(a, b); }
    static I MinI(I a, I b) { return _mm_min_epi32(a, b); }
    static I MaxI(I a, I b) { return _mm_max_epi32(a, b); }
    template <int n> static I Shl(I a) { return _mm_slli_epi32(a, n); }
    template <int n> static I Shr(I a) { return _mm_srli_epi32(a, n); }
    template <int n> static I Sar(I a) { return _mm_srai_epi32(a, n); }
    static I AddSaturateBytes(I a, I b) { return _mm_adds_epu8(a, b); }
    static I Gather(const uint32_t* table, I index) {
        return _mm_setr_epi32(static_cast<int>(table[_mm_extract_epi32(index, 0)]),
                              static_cast<int>(table[_mm_extract_epi32(index, 1)]),
                              static_cast<int>(table[_mm_extract_epi32(index, 2)]),
                              static_cast<int>(table[_mm_extract_epi32(index, 3)]));
    }
};

// Eight pixels at a time; only called where the processor has AVX2. The
// kernels are templates without a target of their own, flattened into AVX2
// functions; helpers they call take and give vectors by reference, so that
// no 256-bit value crosses a function of the baseline target.
#define QV_AVX2 static __attribute__((target("avx2")))
struct Lanes8 {
    static constexpr int W = 8;
    using F = __m256;
    using I = __m256i;
    QV_AVX2 F Set(float a) { return _mm256_set1_ps(a); }
    QV_AVX2 F Index() { return _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7); }
    QV_AVX2 F Add(F a, F b) { return _mm256_add_ps(a, b); }
    QV_AVX2 F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    QV_AVX2 F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    QV_AVX2 F Min(F a, F b) { return _mm256_min_ps(a, b); }
    QV_AVX2 F Max(F a, F b) { return _mm256_max_ps(a, b); }
    QV_AVX2 F Rsqrt(F a) { return _mm256_rsqrt_ps(a); }
    QV_AVX2 F Less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    QV_AVX2 int Mask(F m) { return _mm256_movemask_ps(m); }
    QV_AVX2 F Load(const float* p) { return _mm256_loadu_ps(p); }
    QV_AVX2 void Store(float* p, F a) { _mm256_storeu_ps(p, a); }
    QV_AVX2 F Select(F m, F a, F b) { return _mm256_blendv_ps(a, b, m); }
    QV_AVX2 F And(F a, F b) { return _mm256_and_ps(a, b); }
    QV_AVX2 F FirstLanes(int n) { return _mm256_cmp_ps(Index(), _mm256_set1_ps(static_cast<float>(n)), _CMP_LT_OQ); }
    QV_AVX2 I LoadI(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    QV_AVX2 void StoreI(uint32_t* p, I a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
    QV_AVX2 I SelectI(F m, I a, I b) { return _mm256_blendv_epi8(a, b, _mm256_castps_si256(m)); }
    QV_AVX2 I Round(F a) { return _mm256_cvtps_epi32(a); }
    QV_AVX2 I Trunc(F a) { return _mm256_cvttps_epi32(a); }
    QV_AVX2 F ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
    QV_AVX2 I SetI(int a) { return _mm256_set1_epi32(a); }
    QV_AVX2 I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    QV_AVX2 I AndI(I a, I b) { return _mm256_and_si256(a, b); }
    QV_AVX2 I OrI(I a, I b) { return _mm256_or_si256(a, b); }
    QV_AVX2 I MinI(I a, I b) { return _mm256_min_epi32(a, b); }
    QV_AVX2 I MaxI(I a, I b) { return _mm256_max_epi32(a, b); }
    template <int n> QV_AVX2 I Shl(I a) { return _mm256_slli_epi32(a, n); }
    template <int n> QV_AVX2 I Shr(I a) { return _mm256_srli_epi32(a, n); }
    template <int n> QV_AVX2 I Sar(I a) { return _mm256_srai_epi32(a, n); }
    QV_AVX2 I AddSaturateBytes(I a, I b) { return _mm256_adds_epu8(a, b); }
    QV_AVX2 I Gather(const uint32_t* table, I index) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
    }
};
#undef QV_AVX2

// Runs group(k, valid, image, depth) over the span in groups of W lanes,
// k holding the lanes' distances from xa and valid marking the lanes inside
// the span. A group reads and writes back all W pixels, the lanes outside
// the span unchanged; that is safe up to the band's end column, since only
// this worker touches its band. A group reaching past it works on copies,
// whose unused depth lanes hold minus infinity. (Masked stores would do,
// but cost more than the shading on some processors.)
template <class V, int K, class GroupFn, class SettleFn>
inline void ForEachGroup(const SpanRamp<K>& r, uint32_t* imageRow, float* depthRow, GroupFn&& group,
                         SettleFn&& settle) {
    using F = typename V::F;
    constexpr int W = V::W;
    // Distances are small integers, so stepping k by W is exact.
    F k = V::Add(V::Set(static_cast<float>(r.start - r.xa)), V::Index());
    const F kEnd = V::Set(static_cast<float>(r.end - r.xa)), step = V::Set(static_cast<float>(W));
    int x = r.start;
    for (; x + W <= r.limit; x += W) {
        group(k, V::Less(k, kEnd), imageRow + x, depthRow ? depthRow + x : nullptr);
        if (x + W >= r.end) return;
        k = V::Add(k, step);
    }
    const int count = r.end - x;
    alignas(32) uint32_t image[W];
    alignas(32) float depth[W];
    for (int i = 0; i < W; ++i) depth[i] = -__builtin_inff();
    std::memcpy(image, imageRow + x, count * sizeof(uint32_t));
    if (depthRow) std::memcpy(depth, depthRow + x, count * sizeof(float));
    group(k, V::Less(k, kEnd), image, depthRow ? depth : nullptr);
    settle();  // whatever still points at the copies
    std::memcpy(imageRow + x, image, count * sizeof(uint32_t));
    if (depthRow) std::memcpy(depthRow + x, depth, count * sizeof(float));
}

// Groups waiting to be shaded: N vectors each, the lanes to write and the
// pixels. Shading waits for a batch so that groups from different rows can
// be shaded side by side: a group alone is one long dependency chain that
// leaves most of the floating-point units idle, and a span rarely holds
// two. Within a triangle no two groups share a pixel, so the order does not
// matter; a batch is shaded before the triangle ends.
template <class V, int N>
struct GroupQueue {
    using F = typename V::F;
    static constexpr int Capacity = 32;
    struct Entry {
        F v[N];
        F mask;
        uint32_t* image;
    };
    int count = 0;
    Entry entry[Capacity];

    // The entry written next; Keep decides whether it stays, without a
    // branch, and tells when the queue is full.
    Entry& Next() { return entry[count]; }
    bool Keep(bool any) {
        count += any;
        return count == Capacity;
    }
    // kernel.Shade<G>(entries) shades G groups at once.
    template <class Kernel>
    void Drain(const Kernel& kernel) {
        int i = 0;
        for (; i + 2 <= count; i += 2) kernel.template Shade<2>(entry + i);
        if (i < count) kernel.template Shade<1>(entry + i);
        count = 0;
    }
};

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

// The pixel-light table broadcast to lanes: blue, green, red per colour.
template <class V>
struct LightLanes {
    using F = typename V::F;
    F dir[3][3], diffuse[3][3], ambient[3][3], specular[3][3];
    explicit LightLanes(const PixelLight* lights) {
        for (int l = 0; l < 3; ++l) {
            for (int i = 0; i < 3; ++i) {
                dir[l][i] = V::Set(lights[l].direction[i]);
                diffuse[l][i] = V::Set(lights[l].diffuse[i]);
                ambient[l][i] = V::Set(lights[l].ambient[i]);
                specular[l][i] = V::Set(lights[l].specular[i]);
            }
        }
    }
};

// n scaled by the reciprocal-square-root estimate of n . n.
template <class V>
inline void NormaliseLanes(typename V::F n[3]) {
    const typename V::F s = V::Rsqrt(V::Add(V::Add(V::Mul(n[0], n[0]), V::Mul(n[1], n[1])), V::Mul(n[2], n[2])));
    #pragma GCC unroll 4
    for (int i = 0; i < 3; ++i) n[i] = V::Mul(n[i], s);
}

template <class V>
inline void DotLanes(const typename V::F a[3], const typename V::F b[3], typename V::F& dot) {
    dot = V::Add(V::Add(V::Mul(a[0], b[0]), V::Mul(a[1], b[1])), V::Mul(a[2], b[2]));
}

// Blue, green, red in 0..255 to pixels with a fourth byte of 0.
template <class V>
inline void PackLanes(const typename V::I bgr[3], typename V::I& pixels) {
    pixels = V::OrI(V::OrI(bgr[0], V::template Shl<8>(bgr[1])), V::template Shl<16>(bgr[2]));
}

inline uint32_t PackPixel(int32_t b, int32_t g, int32_t r) {
    return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16);
}

// The walk, span and entry points of one float family. A Family names K,
// the vectors walked; Scalar and Vector<V>, its kernels (each built from
// the context, with Finish() to shade what it holds back); Load, a vertex's
// vectors; and Fill, one prepared span of a row handed to a kernel.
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
    FloatTriangle<Family, typename Family::template Vector<Lanes4>>(t, c);
}
template <class Family>
__attribute__((target("avx2"), flatten)) void FloatTriangleAvx2(const TriangleSetup& t, const RasterContext& c) {
    FloatTriangle<Family, typename Family::template Vector<Lanes8>>(t, c);
}
template <class Family>
void FloatSpanScalar(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c) {
    FloatSpan<Family, typename Family::Scalar>(y, a, xa, b, xb, c);
}
template <class Family>
__attribute__((flatten)) void FloatSpanSse(int y, const __m128* a, int xa, const __m128* b, int xb,
                                           const RasterContext& c) {
    FloatSpan<Family, typename Family::template Vector<Lanes4>>(y, a, xa, b, xb, c);
}
template <class Family>
__attribute__((target("avx2"), flatten)) void FloatSpanAvx2(int y, const __m128* a, int xa, const __m128* b, int xb,
                                                            const RasterContext& c) {
    FloatSpan<Family, typename Family::template Vector<Lanes8>>(y, a, xa, b, xb, c);
}

template <class Family>
void FloatTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: FloatTriangleScalar<Family>(t, c); break;
        case SimdLevel::Sse: FloatTriangleSse<Family>(t, c); break;
        case SimdLevel::Avx2: FloatTriangleAvx2<Family>(t, c); break;
    }
}

template <class Family>
void FloatSpanAt(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c, SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: FloatSpanScalar<Family>(y, a, xa, b, xb, c); break;
        case SimdLevel::Sse: FloatSpanSse<Family>(y, a, xa, b, xb, c); break;
        case SimdLevel::Avx2: FloatSpanAvx2<Family>(y, a, xa, b, xb, c); break;
    }
}

// Entry points with an explicit kernel width (the public triangles use the
// widest the processor has); the spans take one row's two ends.
void PhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level);
void TexturedPhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level);
void GlassTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level);

void PhongSpan(int y, int xa, const Vec4& na, float za, int xb, const Vec4& nb, float zb, const RasterContext& c,
               SimdLevel level);
// uvz: texture u, v and depth.
void TexturedPhongSpan(int y, int xa, const Vec4& na, const Vec4& uvza, int xb, const Vec4& nb, const Vec4& uvzb,
                       const RasterContext& c, SimdLevel level);
void GlassSpan(int y, int xa, const Vec4& na, int xb, const Vec4& nb, const RasterContext& c, SimdLevel level);
