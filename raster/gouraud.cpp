// Triangles with blue, green and red interpolated between the vertices,
// under an integer depth test. Values are 24.8 and every increment, along
// the edges and across the spans, is a reciprocal step: one division per
// edge or span instead of one per value.
#include "raster/gouraud.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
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

// The eight-lane walk sets up eight rows' spans at once, one row a lane,
// with the integer operations of GouraudEdge and SpanRow lane by lane: a
// face's rows cost little more than their pixels.

// An edge's values [column, depth, blue, green, red] at row y are
// start + (y - top) x step, wrapping as the walk's additions do.
struct LaneEdge {
    alignas(32) int32_t start[8];
    alignas(32) int32_t step[8];
    int top = 0;
};

// q: the reciprocal of the edge's rows, in every lane.
inline void MakeLaneEdge(LaneEdge& e, __m256i from, __m256i to, int top, __m256i q) {
    const __m256i d = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_sub_epi32(to, from), 16), 16);
    _mm256_store_si256(reinterpret_cast<__m256i*>(e.start), _mm256_slli_epi32(from, 8));
    _mm256_store_si256(reinterpret_cast<__m256i*>(e.step), _mm256_srai_epi32(_mm256_mullo_epi32(d, q), 7));
    e.top = top;
}

inline __m256i Iota8() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

// An edge's five values in rows y .. y + 7.
struct EdgeLanes {
    __m256i v[5];
};

inline EdgeLanes EdgeRows(const LaneEdge& e, int y) {
    const __m256i k = _mm256_add_epi32(_mm256_set1_epi32(y - e.top), Iota8());
    EdgeLanes r;
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i)
        r.v[i] = _mm256_add_epi32(_mm256_set1_epi32(e.start[i]), _mm256_mullo_epi32(_mm256_set1_epi32(e.step[i]), k));
    return r;
}

// floor(32768 / n) for 0 < n < 2^24, as ReciprocalStep gives it: n and the
// quotient's distance from the next integer (at least 1 / n) are far above
// the float division's error, so the truncated float quotient is exact.
inline __m256i Reciprocals(__m256i n) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(32768.0f), _mm256_cvtepi32_ps(n)));
}
inline __m128i Reciprocals(__m128i n) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_set1_ps(32768.0f), _mm_cvtepi32_ps(n)));
}

inline __m256i Sext16(__m256i v) { return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16); }

// The view as the rows see it, copied so that no store into it makes the
// compiler read it again.
struct RowTarget {
    uint32_t* image;
    int32_t* depth;
    int width, lo, hi;
};

// The batch's rows whose groups would reach past the band's end.
[[gnu::noinline]] void BandEndRows(int rows, const int32_t (&value)[4][8], const int32_t (&step)[4][8],
                                  const int32_t* at, const int32_t* columns, const int32_t* pixels, const RowTarget& t) {
    for (; rows; rows &= rows - 1) {
        const int j = __builtin_ctz(static_cast<unsigned>(rows));
        const int32_t start[4] = {value[0][j], value[1][j], value[2][j], value[3][j]};
        const int32_t steps[4] = {step[0][j], step[1][j], step[2][j], step[3][j]};
        const size_t base = static_cast<size_t>(at[j] - columns[j]);
        wide::IntegerRowOf<Lanes8>(GouraudShade{}, IntegerRow{t.image + base, t.depth + base, t.hi}, columns[j],
                                   columns[j] + pixels[j], start, steps);
    }
}

// Rows y .. y + count - 1 (count <= 8) between the long edge's lanes l and
// the short edge's s, drawn one after another.
inline void GouraudRows(int y, int count, const EdgeLanes& l, const EdgeLanes& s, const RowTarget& t) {
    const __m256i iota = Iota8();
    const __m256i xl = _mm256_srai_epi32(l.v[0], 8), xs = _mm256_srai_epi32(s.v[0], 8);
    const __m256i xa = _mm256_min_epi32(xl, xs), xb = _mm256_max_epi32(xl, xs);
    const __m256i lo = _mm256_set1_epi32(t.lo), hi = _mm256_set1_epi32(t.hi);
    const __m256i live = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(xb, xa), _mm256_cmpgt_epi32(_mm256_set1_epi32(count), iota)),
        _mm256_and_si256(_mm256_cmpgt_epi32(xb, lo), _mm256_cmpgt_epi32(hi, xa)));
    int rows = _mm256_movemask_ps(_mm256_castsi256_ps(live));
    if (rows == 0) return;
    // Where the long edge lies right of the short one the ends swap.
    const __m256i swap = _mm256_cmpgt_epi32(xl, xs);
    const __m256i q = Reciprocals(_mm256_sub_epi32(xb, xa));
    const __m256i first = _mm256_max_epi32(xa, lo), end = _mm256_min_epi32(xb, hi);
    const __m256i width = _mm256_sub_epi32(end, first);
    // Clipped at column 0, a span starts m = -xa steps in.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i m = _mm256_max_epi32(_mm256_sub_epi32(zero, xa), zero);
    const __m256i offset = _mm256_sub_epi32(first, _mm256_max_epi32(xa, zero));
    const bool clipped = !_mm256_testz_si256(m, live), offsetted = !_mm256_testz_si256(offset, live);
    alignas(32) int32_t value[4][8], step[4][8], at[8], pixels[8];
    {
        const __m256i za = _mm256_blendv_epi8(l.v[1], s.v[1], swap), zb = _mm256_blendv_epi8(s.v[1], l.v[1], swap);
        const __m256i dz = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(zb, za), q), 15);
        __m256i z = za;
        if (clipped) z = _mm256_add_epi32(z, _mm256_mullo_epi32(dz, m));
        if (offsetted) z = _mm256_add_epi32(z, _mm256_mullo_epi32(dz, offset));
        _mm256_store_si256(reinterpret_cast<__m256i*>(value[0]), z);
        _mm256_store_si256(reinterpret_cast<__m256i*>(step[0]), dz);
    }
#pragma GCC unroll 3
    for (int k = 1; k < 4; ++k) {
        // The colour words are the whole parts cut to 16 bits; cut after
        // the difference, which wraps the same.
        const __m256i hl = _mm256_srai_epi32(l.v[k + 1], 8), hs = _mm256_srai_epi32(s.v[k + 1], 8);
        __m256i ha = _mm256_blendv_epi8(hl, hs, swap);
        const __m256i hb = _mm256_blendv_epi8(hs, hl, swap);
        const __m256i dc = _mm256_srai_epi32(_mm256_mullo_epi32(Sext16(_mm256_sub_epi32(hb, ha)), q), 7);
        if (clipped) ha = _mm256_add_epi32(ha, _mm256_srai_epi32(_mm256_mullo_epi32(dc, m), 8));
        // The word, in 24.8.
        __m256i v = _mm256_srai_epi32(_mm256_slli_epi32(ha, 16), 8);
        if (offsetted) v = _mm256_add_epi32(v, _mm256_mullo_epi32(dc, offset));
        _mm256_store_si256(reinterpret_cast<__m256i*>(value[k]), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(step[k]), dc);
    }
    const __m256i index =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(y), iota), _mm256_set1_epi32(t.width)), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), width);
    // Rows whose last group would reach past the band's end go to the row
    // kernel, which narrows its lanes there.
    const __m256i reach = _mm256_add_epi32(first, _mm256_and_si256(_mm256_add_epi32(width, _mm256_set1_epi32(7)),
                                                                   _mm256_set1_epi32(~7)));
    const int edge = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(_mm256_cmpgt_epi32(reach, hi), live)));
    if (edge) {
        alignas(32) int32_t columns[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(columns), first);
        BandEndRows(edge, value, step, at, columns, pixels, t);
        rows &= ~edge;
    }
    // One group first, then the longer rows: the span's length then
    // decides only how often each loop runs.
    const int longer = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(width, _mm256_set1_epi32(8)))) & rows;
    for (int one = rows & ~longer; one; one &= one - 1) {
        const int j = __builtin_ctz(static_cast<unsigned>(one));
        __m256i v[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            v[k] = _mm256_add_epi32(_mm256_set1_epi32(value[k][j]), _mm256_mullo_epi32(iota, _mm256_set1_epi32(step[k][j])));
        wide::IntegerGroup<Lanes8, false>(GouraudShade{}, IntegerRow{t.image + at[j], t.depth + at[j], t.hi}, 0, v,
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(pixels[j]), iota));
    }
    for (int more = longer; more; more &= more - 1) {
        const int j = __builtin_ctz(static_cast<unsigned>(more));
        __m256i v[4], s8[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m256i d = _mm256_set1_epi32(step[k][j]);
            v[k] = _mm256_add_epi32(_mm256_set1_epi32(value[k][j]), _mm256_mullo_epi32(iota, d));
            s8[k] = _mm256_slli_epi32(d, 3);
        }
        IntegerRow row{t.image + at[j], t.depth + at[j], t.hi};
        int n = pixels[j];
        // Most longer rows take two groups: the loop is for the rest.
        for (;;) {
            wide::IntegerGroup<Lanes8, true>(GouraudShade{}, row, 0, v, iota);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) v[k] = _mm256_add_epi32(v[k], s8[k]);
            row.image += 8, row.depth += 8, n -= 8;
            if (__builtin_expect(n <= 8, 1)) break;
        }
        wide::IntegerGroup<Lanes8, false>(GouraudShade{}, row, 0, v, _mm256_cmpgt_epi32(_mm256_set1_epi32(n), iota));
    }
}

// [column, depth word, blue, green, red] of a corner; the colour words
// are read as unsigned.
inline __m256i CornerWords(const VertexSetup& v) {
    static_assert(offsetof(VertexSetup, point) == 0 && offsetof(VertexSetup, depthWord) == 4);
    const __m128i head = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v)));  // row, column, depth
    const __m128i colour = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v.colour)));
    const __m128i low = _mm_unpacklo_epi64(_mm_srli_si128(head, 4), colour);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), _mm_srli_si128(colour, 8), 1);
}

// One face, inlined into the runs below; rows [rowBegin, rowEnd) are the
// band's.
[[gnu::always_inline]] inline void GouraudFaceAvx2(const CornerRefs& t, int rowBegin, int rowEnd, const RowTarget& target) {
    // Sorted by row, equal rows keeping their order, without branches:
    // the corners' order is as random as the mesh.
    const int32_t ka = PointRow(t.v[0]->point) * 4, kb = PointRow(t.v[1]->point) * 4 + 1,
                  kc = PointRow(t.v[2]->point) * 4 + 2;
    const int32_t k0 = std::min(std::min(ka, kb), kc), k2 = std::max(std::max(ka, kb), kc), k1 = ka ^ kb ^ kc ^ k0 ^ k2;
    const int order[3] = {k0 & 3, k1 & 3, k2 & 3};
    const int32_t y[3] = {k0 >> 2, k1 >> 2, k2 >> 2};
    const int first = std::max<int>(y[0], rowBegin), end = std::min<int>(y[2], rowEnd);
    if (first >= end) return;
    const __m256i w0 = CornerWords(*t.v[order[0]]), w1 = CornerWords(*t.v[order[1]]), w2 = CornerWords(*t.v[order[2]]);
    // The three edges' reciprocals in one division (an edge without rows
    // gets a value never read). The short edge runs to the middle vertex
    // and on from there: rows of both halves share a group of lanes.
    const __m128i rows = _mm_setr_epi32(y[2] - y[0], y[1] - y[0], y[2] - y[1], 1);
    const __m128i q = Reciprocals(rows);
    LaneEdge longEdge, upper, lower;
    MakeLaneEdge(longEdge, w0, w2, y[0], _mm256_broadcastd_epi32(q));
    MakeLaneEdge(upper, w0, w1, y[0], _mm256_broadcastd_epi32(_mm_shuffle_epi32(q, 0x55)));
    MakeLaneEdge(lower, w1, w2, y[1], _mm256_broadcastd_epi32(_mm_shuffle_epi32(q, 0xAA)));
    for (int row = first; row < end; row += 8) {
        // Most faces walk one group of rows: the edges' lanes are read
        // again in each rather than held in registers across the loop.
        asm("" : "+m"(longEdge), "+m"(upper), "+m"(lower));
        const int count = std::min(8, end - row);
        EdgeLanes s;
        if (row + count <= y[1]) {
            s = EdgeRows(upper, row);
        } else if (row >= y[1]) {
            s = EdgeRows(lower, row);
        } else {
            const EdgeLanes a = EdgeRows(upper, row), b = EdgeRows(lower, row);
            const __m256i below = _mm256_cmpgt_epi32(Iota8(), _mm256_set1_epi32(y[1] - row - 1));
#pragma GCC unroll 5
            for (int i = 0; i < 5; ++i) s.v[i] = _mm256_blendv_epi8(a.v[i], b.v[i], below);
        }
        GouraudRows(row, count, EdgeRows(longEdge, row), s, target);
    }
}
// A run of faces in one call, so that the call's set-up (the constants in
// registers, the aligned frame, the band) is paid once a run rather than
// once a face.
__attribute__((flatten)) void GouraudRunAvx2(const CornerRefs* t, size_t count, const RasterContext& c) {
    RowTarget target{c.image, reinterpret_cast<int32_t*>(c.depth), c.width, 0, 0};
    SpanColumns(c, target.lo, target.hi);
    const int rowBegin = std::max<int>(c.band.ymin, 0), rowEnd = std::min<int>(c.band.ymax, c.height);
    for (size_t i = 0; i < count; ++i) GouraudFaceAvx2(t[i], rowBegin, rowEnd, target);
}
__attribute__((flatten)) void GouraudTriangleAvx2(const CornerRefs& t, const RasterContext& c) { GouraudRunAvx2(&t, 1, c); }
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
    if (ResolveSpanPath(SpanPath::Best) == SpanPath::Avx2) {
        GouraudRunAvx2(t, count, c);
        return;
    }
    const CornersDraw draw = GouraudDrawFor(SpanPath::Best);
    for (size_t i = 0; i < count; ++i) draw(t[i], c);
}
