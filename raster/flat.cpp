// One-colour triangles under a depth test: integer depths in 24.8 inside a
// band, or float depths over the whole view.
#include "raster/flat.h"

#include <immintrin.h>

#include <algorithm>

#include "raster/fixed_point.h"
#include "raster/triangle_walk.h"

namespace {

using FlatRowFn = void (*)(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz, uint32_t colour);

// Pixels from..count - 1 of a row whose pixel k has depth z + k * dz.
void FlatPixels(uint32_t* image, int32_t* depth, int from, int count, int32_t z, int32_t dz, uint32_t colour) {
    for (int k = from; k < count; ++k) {
        const int32_t zk = WrapAdd(z, WrapMul(dz, k));
        if (zk < depth[k]) {
            depth[k] = zk;
            image[k] = colour;
        }
    }
}

void FlatRowScalar(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz, uint32_t colour) {
    FlatPixels(image, depth, 0, count, z, dz, colour);
}

void FlatRowSse(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz, uint32_t colour) {
    __m128i zv = Ramp4(z, dz);
    const __m128i step = _mm_set1_epi32(WrapMul(dz, 4));
    const __m128i fill = _mm_set1_epi32(static_cast<int32_t>(colour));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i* d = reinterpret_cast<__m128i*>(depth + k);
        __m128i* p = reinterpret_cast<__m128i*>(image + k);
        const __m128i stored = _mm_loadu_si128(d);
        const __m128i pass = _mm_cmpgt_epi32(stored, zv);
        const int bits = _mm_movemask_ps(_mm_castsi128_ps(pass));
        if (bits == 0xF) {
            _mm_storeu_si128(d, zv);
            _mm_storeu_si128(p, fill);
        } else if (bits) {
            _mm_storeu_si128(d, _mm_blendv_epi8(stored, zv, pass));
            _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), fill, pass));
        }
        zv = _mm_add_epi32(zv, step);
    }
    FlatPixels(image, depth, k, count, z, dz, colour);
}

// room: how many pixels from image and depth on belong to the caller's
// band, so that a last group of eight may read and write back past the
// span's end there.
__attribute__((target("avx2"))) inline void FlatRowAvx2Room(uint32_t* image, int32_t* depth, int count, int room,
                                                             int32_t z, int32_t dz, uint32_t colour) {
    __m256i zv = Ramp8(z, dz);
    const __m256i step = _mm256_set1_epi32(WrapMul(dz, 8));
    const __m256i fill = _mm256_set1_epi32(static_cast<int32_t>(colour));
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i* d = reinterpret_cast<__m256i*>(depth + k);
        __m256i* p = reinterpret_cast<__m256i*>(image + k);
        const __m256i stored = _mm256_loadu_si256(d);
        const __m256i pass = _mm256_cmpgt_epi32(stored, zv);
        const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
        if (bits == 0xFF) {
            _mm256_storeu_si256(d, zv);
            _mm256_storeu_si256(p, fill);
        } else if (bits) {
            _mm256_storeu_si256(d, _mm256_blendv_epi8(stored, zv, pass));
            _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), fill, pass));
        }
        zv = _mm256_add_epi32(zv, step);
    }
    if (k < count && k + 8 <= room) {
        // The pixels past the end keep what they hold.
        const __m256i inside =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(count - k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        __m256i* d = reinterpret_cast<__m256i*>(depth + k);
        __m256i* p = reinterpret_cast<__m256i*>(image + k);
        const __m256i stored = _mm256_loadu_si256(d);
        const __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(stored, zv), inside);
        if (!_mm256_testz_si256(pass, pass)) {
            _mm256_storeu_si256(d, _mm256_blendv_epi8(stored, zv, pass));
            _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), fill, pass));
        }
        return;
    }
    // The last pieces four and one at a time, continuing the same sums;
    // the wide registers are cleared first, since the compiler leaves that
    // out of a tail call and legacy SSE code after them stalls.
    _mm256_zeroupper();
    if (k < count) FlatRowSse(image + k, depth + k, count - k, WrapAdd(z, WrapMul(dz, k)), dz, colour);
}

__attribute__((target("avx2"))) void FlatRowAvx2(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz,
                                                  uint32_t colour) {
    FlatRowAvx2Room(image, depth, count, count, z, dz, colour);
}

FlatRowFn FlatRowFor(SpanPath path) { return ForPath<FlatRowFn>(path, FlatRowScalar, FlatRowSse, FlatRowAvx2); }

// Float depths run in groups of four whose lanes each keep their own sum,
// so the depth of a pixel depends on its place in the span; whole groups
// need a nearer depth, the last (count mod 4) pixels only one not farther.
// Only columns [lo, hi) of the span are written.
void FlatRowFloat(uint32_t* image, float* depth, int count, int lo, int hi, float z, float dz, uint32_t colour) {
    __m128 zv = _mm_add_ps(_mm_set1_ps(z), _mm_mul_ps(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), _mm_set1_ps(dz)));
    const __m128 step = _mm_set1_ps(4.0f * dz);
    const __m128i fill = _mm_set1_epi32(static_cast<int32_t>(colour));
    const int whole = count & ~3;
    int k = 0;
    for (; k < whole; k += 4, zv = _mm_add_ps(zv, step)) {
        if (k + 4 <= lo || k >= hi) continue;
        if (k >= lo && k + 4 <= hi) {
            const __m128 stored = _mm_loadu_ps(depth + k);
            const __m128 pass = _mm_cmplt_ps(zv, stored);
            const int bits = _mm_movemask_ps(pass);
            if (bits == 0) continue;
            __m128i* p = reinterpret_cast<__m128i*>(image + k);
            _mm_storeu_ps(depth + k, _mm_blendv_ps(stored, zv, pass));
            _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), fill, _mm_castps_si128(pass)));
            continue;
        }
        // A group cut by the band: only its own lanes, one at a time.
        alignas(16) float lane[4];
        _mm_store_ps(lane, zv);
        for (int i = std::max(lo - k, 0); i < std::min(hi - k, 4); ++i) {
            if (lane[i] < depth[k + i]) {
                depth[k + i] = lane[i];
                image[k + i] = colour;
            }
        }
    }
    alignas(16) float lane[4];
    _mm_store_ps(lane, zv);
    for (int i = 0; k + i < count; ++i) {
        const int x = k + i;
        if (x < lo || x >= hi) continue;
        if (!(lane[i] > depth[x])) {
            depth[x] = lane[i];
            image[x] = colour;
        }
    }
}

}  // namespace

namespace {

// fillRow(image, depth, count, room, z, dz, colour): room as for
// FlatRowAvx2Room.
template <class FillRow>
inline void FlatSpanWith(int row, int32_t xa, int32_t xb, int32_t za, int32_t zb, uint32_t colour,
                         const RasterContext& c, FillRow&& fillRow) {
    if (row < c.band.ymin || row >= c.band.ymax || row < 0 || row >= c.height) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent s;
    if (!PrepareSpan(xa, za, xb, zb, lo, hi, s)) return;
    const int32_t dz = WrapSub(zb, za) / (s.right - s.left);
    const size_t base = static_cast<size_t>(row) * c.width + s.first;
    fillRow(c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, s.end - s.first, hi - s.first,
            WrapAdd(za, WrapMul(s.first - s.left, dz)), dz, colour | 0xFF000000u);
}

template <class FillRow>
inline void FlatTriangleWith(const TriangleSetup& t, const RasterContext& c, FillRow&& fillRow) {
    const PackedPoint points[3] = {t.v[0].point, t.v[1].point, t.v[2].point};
    int order[3];
    SortThreeByRow(points, order);
    int32_t y[3], word[3][2], start[3][2];  // column, depth
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(points[order[i]]);
        word[i][0] = PointColumn(points[order[i]]);
        word[i][1] = t.v[order[i]].depthWord;
        for (int k = 0; k < 2; ++k) start[i][k] = Fixed8::From(word[i][k]);
    }
    // The rows of the triangle that lie in the band, whether or not a vertex
    // does.
    WalkIntegerTriangle<2>(
        y, start, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height),
        [&](int from, int to, int32_t dy, int32_t* step) {
            for (int k = 0; k < 2; ++k) step[k] = Fixed8::Slope(Diff16(word[to][k], word[from][k]), dy);
        },
        [&](int row, const IntegerEdge<2>& longEdge, const IntegerEdge<2>& shortEdge) {
            FlatSpanWith(row, Fixed8::Whole(longEdge.value[0]), Fixed8::Whole(shortEdge.value[0]), longEdge.value[1],
                         shortEdge.value[1], t.faceColour, c, fillRow);
        });
}

void FlatTrianglePlain(const TriangleSetup& t, const RasterContext& c) {
    FlatTriangleWith(t, c, IgnoringRoom{FlatRowScalar});
}
__attribute__((flatten)) void FlatTriangleSse(const TriangleSetup& t, const RasterContext& c) {
    FlatTriangleWith(t, c, IgnoringRoom{FlatRowSse});
}
__attribute__((target("avx2"), flatten)) void FlatTriangleAvx2(const TriangleSetup& t, const RasterContext& c) {
    FlatTriangleWith(t, c,
                     [](uint32_t* image, int32_t* depth, int count, int room, int32_t z, int32_t dz, uint32_t colour)
                         __attribute__((target("avx2"))) { FlatRowAvx2Room(image, depth, count, room, z, dz, colour); });
}

}  // namespace

void FlatSpan(int row, int32_t xa, int32_t xb, int32_t za, int32_t zb, uint32_t colour, const RasterContext& c,
              SpanPath path) {
    FlatSpanWith(row, xa, xb, za, zb, colour, c, IgnoringRoom{FlatRowFor(path)});
}

void FlatTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    using Draw = void (*)(const TriangleSetup&, const RasterContext&);
    ForPath<Draw>(path, FlatTrianglePlain, FlatTriangleSse, FlatTriangleAvx2)(t, c);
}

void FlatTriangle(const TriangleSetup& t, const RasterContext& c) { FlatTriangleAt(t, c, SpanPath::Best); }

void FlatSpanFloat(int row, int32_t xa, int32_t xb, float za, float zb, uint32_t colour, const RasterContext& c) {
    if (row < 0 || row >= c.height || row < c.band.ymin || row >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent s;
    if (!PrepareSpan(xa, za, xb, zb, lo, hi, s)) return;
    const float dz = (zb - za) / static_cast<float>(s.right - s.left);
    // The groups of four start at the view-clipped left end whatever the
    // band, so a band cut never moves the tie rule.
    const int left = std::max(s.left, 0), right = std::min(s.right, c.width);
    if (s.left < 0) za = za + dz * static_cast<float>(-s.left);
    const size_t base = static_cast<size_t>(row) * c.width + left;
    FlatRowFloat(c.image + base, reinterpret_cast<float*>(c.depth) + base, right - left, s.first - left,
                 s.end - left, za, dz, colour | 0xFF000000u);
}

// An edge of the float-depth walk: the column in 24.8, the depth a float
// rounded after every row's addition.
struct FloatDepthEdge {
    int32_t x, dx;
    float z, dz;
    void Skip(int32_t rows) {
        for (int32_t i = 0; i < rows; ++i) Step();
    }
    void Step() {
        x = WrapAdd(x, dx);
        z += dz;
    }
};

void FlatTriangleFloat(const TriangleSetup& t, const RasterContext& c) {
    const PackedPoint points[3] = {t.v[0].point, t.v[1].point, t.v[2].point};
    // Sign bits of both halves of all three points at once: all columns
    // negative, or all rows.
    const uint32_t allSigns = points[0] & points[1] & points[2];
    if (allSigns & 0x80008000u) return;
    int order[3];
    SortThreeByRow(points, order);
    int32_t x[3], y[3];
    float z[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = PointColumn(points[order[i]]);
        y[i] = PointRow(points[order[i]]);
        z[i] = t.v[order[i]].floatDepth;
    }
    WalkTriangle(
        y, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height),
        [&](int from, int to) {
            const int32_t dy = y[to] - y[from];
            return FloatDepthEdge{Fixed8::From(x[from]), Fixed8::Slope(Diff16(x[to], x[from]), dy), z[from],
                                  (z[to] - z[from]) / static_cast<float>(dy)};
        },
        [&](int row, const FloatDepthEdge& longEdge, const FloatDepthEdge& shortEdge) {
            FlatSpanFloat(row, Fixed8::Whole(longEdge.x), Fixed8::Whole(shortEdge.x), longEdge.z, shortEdge.z,
                          t.faceColour, c);
        });
}
