// Triangles with blue, green and red interpolated between the vertices,
// under an integer depth test. The walk is the flat triangle's; values are
// 24.8 and every increment comes from one reciprocal per edge or span,
// q = floor(32768 / n): ((end - start) * q) >> 7 approximates
// (end - start) * 256 / n without a division per value.
#include "raster/gouraud.h"

#include <immintrin.h>

#include <algorithm>

#include "raster/flat.h"

namespace {

// Colour words are read as unsigned when an edge starts at a vertex; the
// differences are taken in 16 bits.
struct GouraudVertex {
    int32_t x, z, b, g, r;
};

// Per-row increment by the reciprocal: 16-bit difference, 32-bit product,
// shift rounding towards minus infinity.
inline int32_t RowStep(int32_t from, int32_t to, int32_t q) { return (static_cast<int16_t>(to - from) * q) >> 7; }

// Plain members rather than arrays, so that the accumulators live in
// registers through the row loop.
struct GouraudEdge {
    int32_t x, z, b, g, r;       // 24.8 accumulators
    int32_t dx, dz, db, dg, dr;  // per row

    GouraudEdge(const GouraudVertex& from, const GouraudVertex& to, int32_t dy) {
        const int32_t q = dy > 0 ? 32768 / dy : 0;
        x = from.x * 256, z = from.z * 256, b = from.b * 256, g = from.g * 256, r = from.r * 256;
        dx = RowStep(from.x, to.x, q), dz = RowStep(from.z, to.z, q);
        db = RowStep(from.b, to.b, q), dg = RowStep(from.g, to.g, q), dr = RowStep(from.r, to.r, q);
    }
    // Integer accumulators: k steps at once is exactly k additions.
    void Advance(int32_t rows) {
        x = WrapAdd(x, WrapMul(dx, rows)), z = WrapAdd(z, WrapMul(dz, rows));
        b = WrapAdd(b, WrapMul(db, rows)), g = WrapAdd(g, WrapMul(dg, rows));
        r = WrapAdd(r, WrapMul(dr, rows));
    }
    void Step() {
        x = WrapAdd(x, dx), z = WrapAdd(z, dz), b = WrapAdd(b, db), g = WrapAdd(g, dg), r = WrapAdd(r, dr);
    }
    GouraudEnd End() const {
        return {x >> 8, {static_cast<int16_t>(b >> 8), static_cast<int16_t>(g >> 8), static_cast<int16_t>(r >> 8)}, z};
    }
};

int32_t Channel(int32_t accumulator) { return std::clamp(accumulator >> 8, 0, 255); }

uint32_t Pixel(const int32_t acc[3]) {
    return static_cast<uint32_t>(Channel(acc[0])) | static_cast<uint32_t>(Channel(acc[1])) << 8 |
           static_cast<uint32_t>(Channel(acc[2])) << 16 | 0xFF000000u;
}

void GouraudRowScalar(uint32_t* image, int32_t* depth, int from, int count, int32_t z, int32_t dz,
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
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    auto start = [&](int32_t s, int32_t d) {
        return _mm_add_epi32(_mm_set1_epi32(s), _mm_mullo_epi32(lanes, _mm_set1_epi32(d)));
    };
    __m128i zv = start(z, dz), bv = start(acc[0], dc[0]), gv = start(acc[1], dc[1]), rv = start(acc[2], dc[2]);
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

__attribute__((target("avx2"))) void GouraudRowAvx2(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz,
                                                     const int32_t acc[3], const int32_t dc[3]) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    auto start = [&](int32_t s, int32_t d) __attribute__((target("avx2"))) {
        return _mm256_add_epi32(_mm256_set1_epi32(s), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(d)));
    };
    __m256i zv = start(z, dz), bv = start(acc[0], dc[0]), gv = start(acc[1], dc[1]), rv = start(acc[2], dc[2]);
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
    if (k < count) {
        // The last pieces four and one at a time, continuing the same sums.
        const int32_t rest[3] = {WrapAdd(acc[0], WrapMul(dc[0], k)), WrapAdd(acc[1], WrapMul(dc[1], k)),
                                 WrapAdd(acc[2], WrapMul(dc[2], k))};
        _mm256_zeroupper();  // see FlatRowAvx2
        GouraudRowSse(image + k, depth + k, count - k, WrapAdd(z, WrapMul(dz, k)), dz, rest, dc);
    }
}

GouraudRowFn GouraudRowFor(SpanPath path) {
    return ResolveSpanPath(path) == SpanPath::Avx2 ? GouraudRowAvx2 : GouraudRowSse;
}

inline void SpanRow(int row, const GouraudEnd& a, const GouraudEnd& b, const RasterContext& c, GouraudRowFn fillRow) {
    const ScreenBand& band = c.band;
    if (row < band.ymin || row >= band.ymax || row < 0 || row >= c.height) return;
    if (a.x == b.x) return;
    const GouraudEnd& left = a.x < b.x ? a : b;
    const GouraudEnd& right = a.x < b.x ? b : a;
    if (left.x >= c.width || right.x <= 0) return;
    const int32_t q = 32768 / (right.x - left.x);
    // The depth ends are already 24.8: 32-bit difference and product, which
    // wrap for a very steep span.
    const int32_t dz = WrapMul(WrapSub(right.z, left.z), q) >> 15;
    int32_t dc[3];
    for (int i = 0; i < 3; ++i) dc[i] = (static_cast<int16_t>(right.colour[i] - left.colour[i]) * q) >> 7;
    int32_t xl = left.x, zl = left.z;
    int16_t cl[3] = {left.colour[0], left.colour[1], left.colour[2]};
    if (xl <= 0) {
        // Clipped at column 0: each word gains the integer part of m steps.
        const int32_t m = -xl;
        zl = WrapAdd(zl, WrapMul(dz, m));
        for (int i = 0; i < 3; ++i) cl[i] = static_cast<int16_t>(cl[i] + (WrapMul(dc[i], m) >> 8));
        xl = 0;
    }
    const int32_t xr = std::min(right.x, static_cast<int32_t>(c.width));
    const int lo = std::max<int>(xl, band.xmin), hi = std::min<int>(xr, band.xmax);
    if (lo >= hi) return;
    // Words are signed, so a colour that has undershot 0 stays below 0 and
    // saturates to 0 rather than wrapping to white.
    const int32_t skip = lo - xl;
    int32_t acc[3];
    for (int i = 0; i < 3; ++i) acc[i] = WrapAdd(cl[i] * 256, WrapMul(dc[i], skip));
    const size_t base = static_cast<size_t>(row) * c.width + lo;
    fillRow(c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, hi - lo,
            WrapAdd(zl, WrapMul(dz, skip)), dz, acc, dc);
}

}  // namespace

void GouraudSpan(int row, const GouraudEnd& a, const GouraudEnd& b, const RasterContext& c, SpanPath path) {
    SpanRow(row, a, b, c, GouraudRowFor(path));
}

void GouraudTriangle(const TriangleSetup& t, const RasterContext& c) {
    const GouraudRowFn fillRow = GouraudRowFor(SpanPath::Best);
    const PackedPoint points[3] = {t.v[0].point, t.v[1].point, t.v[2].point};
    int order[3];
    SortThreeByRow(points, order);
    GouraudVertex vertex[3];
    int32_t y[3];
    for (int i = 0; i < 3; ++i) {
        const VertexSetup& s = t.v[order[i]];
        y[i] = PointRow(s.point);
        vertex[i] = {PointColumn(s.point), s.depthWord, s.colour[0], s.colour[1], s.colour[2]};
    }
    // The rows of the triangle that lie in the band, whether or not a
    // vertex does.
    const int first = std::max({y[0], static_cast<int32_t>(c.band.ymin), 0});
    const int end = std::min({y[2], static_cast<int32_t>(c.band.ymax), static_cast<int32_t>(c.height)});
    if (first >= end) return;

    GouraudEdge longEdge(vertex[0], vertex[2], y[2] - y[0]);
    longEdge.Advance(first - y[0]);
    int row = first;
    if (first < y[1]) {
        GouraudEdge upper(vertex[0], vertex[1], y[1] - y[0]);
        upper.Advance(first - y[0]);
        const int stop = std::min(y[1], static_cast<int32_t>(end));
        for (; row < stop; ++row) {
            SpanRow(row, longEdge.End(), upper.End(), c, fillRow);
            longEdge.Step();
            upper.Step();
        }
    }
    if (row >= end) return;
    GouraudEdge lower(vertex[1], vertex[2], y[2] - y[1]);
    lower.Advance(row - y[1]);
    for (; row < end; ++row) {
        SpanRow(row, longEdge.End(), lower.End(), c, fillRow);
        longEdge.Step();
        lower.Step();
    }
}
