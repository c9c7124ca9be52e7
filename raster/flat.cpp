// One-colour triangles under a depth test.
//
// The integer walk of the triangle rasterizers: positions and depths
// stepped per row in 24.8; rows y0 .. y2 - 1 are drawn, the middle row
// belonging to the lower half. The float-depth walk steps rows one by one.
#include "raster/flat.h"

#include <immintrin.h>

#include <algorithm>

#include "raster/triangle_walk.h"

namespace {

// Differences are 16-bit, as the points and depth words are.
int32_t EdgeIncrement(int32_t from, int32_t to, int32_t dy) {
    if (dy == 0) return 0;
    return static_cast<int16_t>(to - from) * 256 / dy;
}

using FlatRowFn = void (*)(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz, uint32_t colour);

void FlatRowSse(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz, uint32_t colour) {
    __m128i zv = _mm_add_epi32(_mm_set1_epi32(z), _mm_mullo_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(dz)));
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
    for (; k < count; ++k) {
        const int32_t zk = WrapAdd(z, WrapMul(dz, k));
        if (zk < depth[k]) {
            depth[k] = zk;
            image[k] = colour;
        }
    }
}

__attribute__((target("avx2"))) void FlatRowAvx2(uint32_t* image, int32_t* depth, int count, int32_t z, int32_t dz,
                                                  uint32_t colour) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i zv = _mm256_add_epi32(_mm256_set1_epi32(z), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dz)));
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
    // The last pieces four and one at a time, continuing the same sums;
    // the wide registers are cleared first, since the compiler leaves that
    // out of a tail call and legacy SSE code after them stalls.
    _mm256_zeroupper();
    if (k < count) FlatRowSse(image + k, depth + k, count - k, WrapAdd(z, WrapMul(dz, k)), dz, colour);
}

// The plain path is the SSE one: its groups are plain integer compares.
FlatRowFn FlatRowFor(SpanPath path) { return ResolveSpanPath(path) == SpanPath::Avx2 ? FlatRowAvx2 : FlatRowSse; }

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

void FlatSpan(int row, int32_t xa, int32_t xb, int32_t za, int32_t zb, uint32_t colour, const RasterContext& c,
              SpanPath path) {
    const ScreenBand& band = c.band;
    if (row < band.ymin || row > band.ymax - 1 || row < 0 || row >= c.height) return;
    if (xa == xb) return;
    if (xa > xb) std::swap(xa, xb), std::swap(za, zb);
    if (xa >= c.width || xb <= 0) return;
    const int32_t dz = WrapSub(zb, za) / (xb - xa);
    if (xa < 0) {
        za = WrapAdd(za, WrapMul(-xa, dz));
        xa = 0;
    }
    if (xb > c.width) xb = c.width;
    const int lo = std::max<int>(xa, band.xmin), hi = std::min<int>(xb, band.xmax);
    if (lo >= hi) return;
    const size_t base = static_cast<size_t>(row) * c.width + lo;
    FlatRowFor(path)(c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, hi - lo,
                     WrapAdd(za, WrapMul(lo - xa, dz)), dz, colour | 0xFF000000u);
}

void FlatTriangle(const TriangleSetup& t, const RasterContext& c) {
    const PackedPoint points[3] = {t.v[0].point, t.v[1].point, t.v[2].point};
    int order[3];
    SortThreeByRow(points, order);
    int32_t x[3], y[3], z[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = PointColumn(points[order[i]]);
        y[i] = PointRow(points[order[i]]);
        z[i] = t.v[order[i]].depthWord;
    }
    // The rows of the triangle that lie in the band, whether or not a vertex
    // does. Edge values: column, depth.
    auto step = [&](int from, int to) {
        const int32_t dy = y[to] - y[from];
        return EdgeValues<2>{{EdgeIncrement(x[from], x[to], dy), EdgeIncrement(z[from], z[to], dy)}};
    };
    const EdgeValues<2> top{{x[0] * 256, z[0] * 256}}, middle{{x[1] * 256, z[1] * 256}};
    WalkTriangle<2>(y, top, middle, step(0, 1), step(0, 2), step(1, 2), std::max<int>(c.band.ymin, 0),
                    std::min<int>(c.band.ymax, c.height),
                    [&](int row, const EdgeValues<2>& longEdge, const EdgeValues<2>& shortEdge) {
                        FlatSpan(row, longEdge.v[0] >> 8, shortEdge.v[0] >> 8, longEdge.v[1], shortEdge.v[1],
                                 t.faceColour, c);
                    });
}

void FlatSpanFloat(int row, int32_t xa, int32_t xb, float za, float zb, uint32_t colour, const RasterContext& c) {
    const ScreenBand& band = c.band;
    if (row < 0 || row >= c.height || row < band.ymin || row >= band.ymax) return;
    if (xa == xb) return;
    if (xa > xb) std::swap(xa, xb), std::swap(za, zb);
    if (xa >= c.width || xb <= 0) return;
    const float dz = (zb - za) / static_cast<float>(xb - xa);
    if (xa < 0) {
        za = za + dz * static_cast<float>(-xa);
        xa = 0;
    }
    if (xb >= c.width) xb = c.width;
    // The groups of four start at the view-clipped left end whatever the
    // band, so a band cut never moves the tie rule.
    const int lo = std::max<int>(band.xmin - xa, 0), hi = std::min<int>(band.xmax, xb) - xa;
    if (lo >= hi) return;
    const size_t base = static_cast<size_t>(row) * c.width + xa;
    FlatRowFloat(c.image + base, reinterpret_cast<float*>(c.depth) + base, xb - xa, lo, hi, za, dz,
                 colour | 0xFF000000u);
}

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
    const int first = std::max({y[0], static_cast<int32_t>(c.band.ymin), 0});
    const int end = std::min({y[2], static_cast<int32_t>(c.band.ymax), static_cast<int32_t>(c.height)});
    if (first >= end) return;
    auto depthStep = [](float from, float to, int32_t dy) {
        return dy == 0 ? 0.0f : (to - from) / static_cast<float>(dy);
    };

    // Float depths are rounded after every row, so rows above the band are
    // stepped one by one rather than jumped.
    int32_t longX = x[0] * 256, shortX = x[0] * 256;
    float longZ = z[0], shortZ = z[0];
    const int32_t longDx = EdgeIncrement(x[0], x[2], y[2] - y[0]);
    const float longDz = depthStep(z[0], z[2], y[2] - y[0]);
    int32_t shortDx = EdgeIncrement(x[0], x[1], y[1] - y[0]);
    float shortDz = depthStep(z[0], z[1], y[1] - y[0]);
    for (int row = y[0]; row < end; ++row) {
        if (row == y[1]) {
            shortX = x[1] * 256;
            shortZ = z[1];
            shortDx = EdgeIncrement(x[1], x[2], y[2] - y[1]);
            shortDz = depthStep(z[1], z[2], y[2] - y[1]);
        }
        if (row >= first) FlatSpanFloat(row, longX >> 8, shortX >> 8, longZ, shortZ, t.faceColour, c);
        longX = WrapAdd(longX, longDx);
        shortX = WrapAdd(shortX, shortDx);
        longZ += longDz;
        shortZ += shortDz;
    }
}
