// Triangles with blue, green and red interpolated between the vertices,
// under an integer depth test. Values are 24.8 and every increment, along
// the edges and across the spans, is a reciprocal step: one division per
// edge or span instead of one per value.
#include "raster/gouraud.h"

#include <immintrin.h>

#include <algorithm>

#include "raster/fixed_point.h"
#include "raster/flat.h"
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

    GouraudEdge(const GouraudVertex& from, const GouraudVertex& to, int32_t dy) {
        const ReciprocalStep step(dy);
        x = Fixed8::From(from.x), z = Fixed8::From(from.z);
        b = Fixed8::From(from.b), g = Fixed8::From(from.g), r = Fixed8::From(from.r);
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

int32_t Channel(int32_t accumulator) { return std::clamp(accumulator >> 8, 0, 255); }

uint32_t Pixel(const int32_t acc[3]) {
    return static_cast<uint32_t>(Channel(acc[0])) | static_cast<uint32_t>(Channel(acc[1])) << 8 |
           static_cast<uint32_t>(Channel(acc[2])) << 16 | 0xFF000000u;
}

// Inlined into the vector rows as their tail.
[[gnu::always_inline]] inline void GouraudRowScalar(uint32_t* image, int32_t* depth, int from, int count, int32_t z, int32_t dz,
                      const int32_t acc[3], const int32_t dc[3]) {
    for (int k = from; k < count; ++k) {
        const int32_t zk = WrapAdd(z, WrapMul(dz, k));
        if (zk < depth[k]) {
            const int32_t a[3] = {WrapAdd(acc[0], WrapMul(dc[0], k)), WrapAdd(acc[1], WrapMul(dc[1], k)),
                                  WrapAdd(acc[2], WrapMul(dc[2], k))};
            depth[k] = zk;
            image[k] = Pixel(a);
        }
    }
}

using GouraudRowFn = void (*)(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz, const int32_t acc[3],
                              const int32_t dc[3]);

// Lanes are pixels. The signed packs saturate a channel to 0..255 on their
// own: below zero stays negative through the 16-bit pack and becomes 0 in
// the unsigned 8-bit one.
void GouraudRowSse(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz, const int32_t acc[3],
                   const int32_t dc[3]) {
    __m128i zv = Ramp4(z, dz), bv = Ramp4(acc[0], dc[0]), gv = Ramp4(acc[1], dc[1]), rv = Ramp4(acc[2], dc[2]);
    const __m128i zs = _mm_set1_epi32(WrapMul(dz, 4)), bs = _mm_set1_epi32(WrapMul(dc[0], 4)),
                  gs = _mm_set1_epi32(WrapMul(dc[1], 4)), rs = _mm_set1_epi32(WrapMul(dc[2], 4));
    const __m128i alpha = _mm_set1_epi32(255);
    const __m128i interleave = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i* d = reinterpret_cast<__m128i*>(depth + k);
        __m128i* p = reinterpret_cast<__m128i*>(image + k);
        const __m128i stored = _mm_loadu_si128(d);
        const __m128i pass = _mm_cmpgt_epi32(stored, zv);
        const int bits = _mm_movemask_ps(_mm_castsi128_ps(pass));
        if (bits) {
            const __m128i bg = _mm_packs_epi32(_mm_srai_epi32(bv, 8), _mm_srai_epi32(gv, 8));
            const __m128i ra = _mm_packs_epi32(_mm_srai_epi32(rv, 8), alpha);
            const __m128i pixels = _mm_shuffle_epi8(_mm_packus_epi16(bg, ra), interleave);
            if (bits == 0xF) {
                _mm_storeu_si128(d, zv);
                _mm_storeu_si128(p, pixels);
            } else {
                _mm_storeu_si128(d, _mm_blendv_epi8(stored, zv, pass));
                _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), pixels, pass));
            }
        }
        zv = _mm_add_epi32(zv, zs);
        bv = _mm_add_epi32(bv, bs);
        gv = _mm_add_epi32(gv, gs);
        rv = _mm_add_epi32(rv, rs);
    }
    GouraudRowScalar(image, depth, k, count, z, dz, acc, dc);
}

// room: how many pixels from image and depth on belong to the caller's
// band, so that a last group of eight may read and write back past the
// span's end there.
__attribute__((target("avx2"))) inline void GouraudRowAvx2Room(uint32_t* image, int32_t* depth, int count, int room,
                                                                int32_t z, int32_t dz, const int32_t acc[3],
                                                                const int32_t dc[3]) {
    __m256i zv = Ramp8(z, dz), bv = Ramp8(acc[0], dc[0]), gv = Ramp8(acc[1], dc[1]), rv = Ramp8(acc[2], dc[2]);
    const __m256i zs = _mm256_set1_epi32(WrapMul(dz, 8)), bs = _mm256_set1_epi32(WrapMul(dc[0], 8)),
                  gs = _mm256_set1_epi32(WrapMul(dc[1], 8)), rs = _mm256_set1_epi32(WrapMul(dc[2], 8));
    const __m256i alpha = _mm256_set1_epi32(255);
    // The packs work within each 128-bit half, so each half interleaves its own four pixels.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                                9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    auto pack = [&](__m256i b, __m256i g, __m256i r) __attribute__((target("avx2"))) {
        const __m256i bg = _mm256_packs_epi32(_mm256_srai_epi32(b, 8), _mm256_srai_epi32(g, 8));
        const __m256i ra = _mm256_packs_epi32(_mm256_srai_epi32(r, 8), alpha);
        return _mm256_shuffle_epi8(_mm256_packus_epi16(bg, ra), interleave);
    };
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i* d = reinterpret_cast<__m256i*>(depth + k);
        __m256i* p = reinterpret_cast<__m256i*>(image + k);
        const __m256i stored = _mm256_loadu_si256(d);
        const __m256i pass = _mm256_cmpgt_epi32(stored, zv);
        const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
        if (bits) {
            const __m256i pixels = pack(bv, gv, rv);
            if (bits == 0xFF) {
                _mm256_storeu_si256(d, zv);
                _mm256_storeu_si256(p, pixels);
            } else {
                _mm256_storeu_si256(d, _mm256_blendv_epi8(stored, zv, pass));
                _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), pixels, pass));
            }
        }
        zv = _mm256_add_epi32(zv, zs);
        bv = _mm256_add_epi32(bv, bs);
        gv = _mm256_add_epi32(gv, gs);
        rv = _mm256_add_epi32(rv, rs);
    }
    if (k < count && k + 8 <= room) {
        // The pixels past the end keep what they hold.
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - k), lane);
        __m256i* d = reinterpret_cast<__m256i*>(depth + k);
        __m256i* p = reinterpret_cast<__m256i*>(image + k);
        const __m256i stored = _mm256_loadu_si256(d);
        const __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(stored, zv), inside);
        if (!_mm256_testz_si256(pass, pass)) {
            _mm256_storeu_si256(d, _mm256_blendv_epi8(stored, zv, pass));
            _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), pack(bv, gv, rv), pass));
        }
        return;
    }
    if (k < count) {
        // The last pieces four and one at a time, continuing the same sums.
        const int32_t rest[3] = {WrapAdd(acc[0], WrapMul(dc[0], k)), WrapAdd(acc[1], WrapMul(dc[1], k)),
                                 WrapAdd(acc[2], WrapMul(dc[2], k))};
        _mm256_zeroupper();  // see FlatRowAvx2
        GouraudRowSse(image + k, depth + k, count - k, WrapAdd(z, WrapMul(dz, k)), dz, rest, dc);
    }
}

__attribute__((target("avx2"))) void GouraudRowAvx2(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz,
                                                     const int32_t acc[3], const int32_t dc[3]) {
    GouraudRowAvx2Room(image, depth, count, count, z, dz, acc, dc);
}

void GouraudRowPlain(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz, const int32_t acc[3],
                     const int32_t dc[3]) {
    GouraudRowScalar(image, depth, 0, count, z, dz, acc, dc);
}

GouraudRowFn GouraudRowFor(SpanPath path) {
    return ForPath<GouraudRowFn>(path, GouraudRowPlain, GouraudRowSse, GouraudRowAvx2);
}

// fillRow(image, depth, count, room, z, dz, acc, dc): room as for
// GouraudRowAvx2Room.
template <class FillRow>
inline void SpanRow(int row, const GouraudEnd& ea, const GouraudEnd& eb, const RasterContext& c, FillRow&& fillRow) {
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
    int32_t acc[3];
    for (int i = 0; i < 3; ++i) acc[i] = WrapAdd(cl[i] * 256, WrapMul(dc[i], skip));
    const size_t base = static_cast<size_t>(row) * c.width + s.first;
    fillRow(c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, s.end - s.first, hi - s.first,
            WrapAdd(zl, WrapMul(dz, skip)), dz, acc, dc);
}

// The triangle walk for one row kernel, flattened so that the kernel
// inlines into it.
template <class FillRow>
inline void GouraudTriangleWith(const CornerRefs& t, const RasterContext& c, FillRow&& fillRow) {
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
        [&](int from, int to) { return GouraudEdge(vertex[from], vertex[to], y[to] - y[from]); },
        [&](int row, const GouraudEdge& l, const GouraudEdge& r) { SpanRow(row, l.End(), r.End(), c, fillRow); });
}

void GouraudTrianglePlain(const CornerRefs& t, const RasterContext& c) {
    GouraudTriangleWith(t, c, IgnoringRoom{GouraudRowPlain});
}
__attribute__((flatten)) void GouraudTriangleSse(const CornerRefs& t, const RasterContext& c) {
    GouraudTriangleWith(t, c, IgnoringRoom{GouraudRowSse});
}
__attribute__((target("avx2"), flatten)) void GouraudTriangleAvx2(const CornerRefs& t, const RasterContext& c) {
    GouraudTriangleWith(t, c,
                        [](uint32_t* image, int32_t* depth, int count, int room, int32_t z, int32_t dz,
                           const int32_t acc[3], const int32_t dc[3]) __attribute__((target("avx2"))) {
                            GouraudRowAvx2Room(image, depth, count, room, z, dz, acc, dc);
                        });
}

}  // namespace

void GouraudSpan(int row, const GouraudEnd& a, const GouraudEnd& b, const RasterContext& c, SpanPath path) {
    SpanRow(row, a, b, c, IgnoringRoom{GouraudRowFor(path)});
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
