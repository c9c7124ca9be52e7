// One-colour triangles under a depth test: integer depths in 24.8 inside a
// band, or float depths over the whole view.
#include "raster/flat.h"

#include <immintrin.h>

#include <algorithm>

#include "raster/fixed_point.h"
#include "raster/int_kernels.h"
#include "raster/triangle_walk.h"

namespace {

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

// rows(shade, row, x, end, value, step): a path's row kernel.
template <class Rows>
inline void FlatSpanWith(int row, int32_t xa, int32_t xb, int32_t za, int32_t zb, uint32_t colour,
                         const RasterContext& c, Rows&& rows) {
    if (row < c.band.ymin || row >= c.band.ymax || row < 0 || row >= c.height) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent s;
    if (!PrepareSpan(xa, za, xb, zb, lo, hi, s)) return;
    const int32_t dz = WrapSub(zb, za) / (s.right - s.left);
    const int32_t z = WrapAdd(za, WrapMul(s.first - s.left, dz));
    const size_t base = static_cast<size_t>(row) * c.width;
    rows(FlatShade{colour | 0xFF000000u}, IntegerRow{c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, hi},
         s.first, s.end, &z, &dz);
}

template <class Rows>
inline void FlatTriangleWith(const CornerRefs& t, uint32_t colour, const RasterContext& c, Rows&& rows) {
    const PackedPoint points[3] = {t.v[0]->point, t.v[1]->point, t.v[2]->point};
    int order[3];
    SortThreeByRow(points, order);
    int32_t y[3], word[3][2], start[3][2];  // column, depth
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(points[order[i]]);
        word[i][0] = PointColumn(points[order[i]]);
        word[i][1] = t.v[order[i]]->depthWord;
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
                         shortEdge.value[1], colour, c, rows);
        });
}

void FlatTrianglePlain(const CornerRefs& t, uint32_t colour, const RasterContext& c) {
    FlatTriangleWith(t, colour, c, PlainRows{});
}
__attribute__((flatten)) void FlatTriangleSse(const CornerRefs& t, uint32_t colour, const RasterContext& c) {
    FlatTriangleWith(t, colour, c, Sse41Rows{});
}
// In the avx2 region, as GouraudTriangleAvx2 is.
QV_AVX2_BEGIN
__attribute__((flatten)) void FlatTriangleAvx2(const CornerRefs& t, uint32_t colour, const RasterContext& c) {
    FlatTriangleWith(t, colour, c, Avx2Rows{});
}
QV_AVX2_END

}  // namespace

void FlatSpan(int row, int32_t xa, int32_t xb, int32_t za, int32_t zb, uint32_t colour, const RasterContext& c,
              SpanPath path) {
    FlatSpanWith(row, xa, xb, za, zb, colour, c,
                 [&](const FlatShade& shade, const IntegerRow& r, int x, int end, const int32_t* value,
                     const int32_t* step) { ShadeIntegerRow(path, shade, r, x, end, value, step); });
}

static void FlatCornersAt(const CornerRefs& t, uint32_t colour, const RasterContext& c, SpanPath path) {
    using Draw = void (*)(const CornerRefs&, uint32_t, const RasterContext&);
    ForPath<Draw>(path, FlatTrianglePlain, FlatTriangleSse, FlatTriangleAvx2)(t, colour, c);
}

void FlatTriangleAt(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    FlatCornersAt(CornersOf(t), t.faceColour, c, path);
}

void FlatTriangle(const TriangleSetup& t, const RasterContext& c) { FlatTriangleAt(t, c, SpanPath::Best); }

void FlatCorners(const CornerRefs& t, uint32_t colour, const RasterContext& c) {
    FlatCornersAt(t, colour, c, SpanPath::Best);
}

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

void FlatTriangleFloat(const TriangleSetup& t, const RasterContext& c) { FlatCornersFloat(CornersOf(t), t.faceColour, c); }

void FlatCornersFloat(const CornerRefs& t, uint32_t colour, const RasterContext& c) {
    const PackedPoint points[3] = {t.v[0]->point, t.v[1]->point, t.v[2]->point};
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
        z[i] = t.v[order[i]]->floatDepth;
    }
    WalkTriangle(
        y, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height),
        [&](int from, int to, bool stepped) {
            const int32_t dy = y[to] - y[from];
            if (!stepped) return FloatDepthEdge{Fixed8::From(x[from]), 0, z[from], 0.0f};
            return FloatDepthEdge{Fixed8::From(x[from]), Fixed8::Slope(Diff16(x[to], x[from]), dy), z[from],
                                  (z[to] - z[from]) / static_cast<float>(dy)};
        },
        [&](int row, const FloatDepthEdge& longEdge, const FloatDepthEdge& shortEdge) {
            FlatSpanFloat(row, Fixed8::Whole(longEdge.x), Fixed8::Whole(shortEdge.x), longEdge.z, shortEdge.z,
                          colour, c);
        });
}
