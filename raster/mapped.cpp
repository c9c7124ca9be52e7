// Affine map-textured triangles: the environment map (mode 3), the texture
// (mode 5) and the background of mode 0. The texel is copied unchanged.
//
// Map coordinates, depths and edge columns are 24.8; a texel index is
// ((v >> 8) * 512 + (u >> 8)) with arithmetic shifts, kept to its low 18 bits
// so that coordinates straying past a border wrap inside the map.
#include <immintrin.h>

#include <algorithm>

#include "maps/maps.h"
#include "raster/mapped_bump.h"
#include "raster/triangle_walk.h"


namespace {

constexpr uint32_t MapMask = 0x3FFFF;

// One run of a span: n pixels from the first written column, with the values
// of that column and the per-pixel steps. room (>= n) pixels of the row are
// this call's to read and rewrite, so the last group of a span may overhang
// its end as long as it stays inside them.
struct MappedRun {
    uint32_t* image;
    uint32_t* depth;
    int n, room;
    int32_t z, u, v, dz, du, dv;
    const uint32_t* map;
};

inline uint32_t TexelIndex(int32_t u, int32_t v) {
    return ((static_cast<uint32_t>(v >> 8) << 9) + static_cast<uint32_t>(u >> 8)) & MapMask;
}

void MappedRunScalar(const MappedRun& r, int from) {
    for (int k = from; k < r.n; ++k) {
        int32_t z = WrapAdd(r.z, WrapMul(k, r.dz));
        if (z >= static_cast<int32_t>(r.depth[k])) continue;
        int32_t u = WrapAdd(r.u, WrapMul(k, r.du)), v = WrapAdd(r.v, WrapMul(k, r.dv));
        r.depth[k] = static_cast<uint32_t>(z);
        r.image[k] = r.map[TexelIndex(u, v)];
    }
}

void MappedRunSse41(const MappedRun& r) {
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    __m128i z = Ramp4(r.z, r.dz), u = Ramp4(r.u, r.du), v = Ramp4(r.v, r.dv);
    const __m128i dz = _mm_set1_epi32(WrapMul(4, r.dz)), du = _mm_set1_epi32(WrapMul(4, r.du)),
                  dv = _mm_set1_epi32(WrapMul(4, r.dv)), mask = _mm_set1_epi32(MapMask);
    int k = 0;
    for (; k < r.n && k + 4 <= r.room; k += 4) {
        __m128i* dp = reinterpret_cast<__m128i*>(r.depth + k);
        __m128i stored = _mm_loadu_si128(dp);
        // Overhanging lanes fail: their pixels are written back unchanged.
        __m128i pass = _mm_and_si128(_mm_cmpgt_epi32(stored, z), _mm_cmpgt_epi32(_mm_set1_epi32(r.n - k), lane));
        if (_mm_movemask_ps(_mm_castsi128_ps(pass))) {
            __m128i index = _mm_and_si128(
                _mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(v, 8), 9), _mm_srai_epi32(u, 8)), mask);
            __m128i texel = Gather4(r.map, index);
            __m128i* ip = reinterpret_cast<__m128i*>(r.image + k);
            _mm_storeu_si128(ip, _mm_blendv_epi8(_mm_loadu_si128(ip), texel, pass));
            _mm_storeu_si128(dp, _mm_blendv_epi8(stored, z, pass));
        }
        z = _mm_add_epi32(z, dz);
        u = _mm_add_epi32(u, du);
        v = _mm_add_epi32(v, dv);
    }
    MappedRunScalar(r, k);
}

__attribute__((target("avx2"))) void MappedRunAvx2(const MappedRun& r) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i z = Ramp8(r.z, r.dz), u = Ramp8(r.u, r.du), v = Ramp8(r.v, r.dv);
    const __m256i dz = _mm256_set1_epi32(WrapMul(8, r.dz)), du = _mm256_set1_epi32(WrapMul(8, r.du)),
                  dv = _mm256_set1_epi32(WrapMul(8, r.dv)), mask = _mm256_set1_epi32(MapMask);
    const int* map = reinterpret_cast<const int*>(r.map);
    int k = 0;
    for (; k < r.n && k + 8 <= r.room; k += 8) {
        __m256i* dp = reinterpret_cast<__m256i*>(r.depth + k);
        __m256i stored = _mm256_loadu_si256(dp);
        __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(stored, z),
                                        _mm256_cmpgt_epi32(_mm256_set1_epi32(r.n - k), lane));
        if (!_mm256_testz_si256(pass, pass)) {
            __m256i index = _mm256_and_si256(
                _mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(v, 8), 9), _mm256_srai_epi32(u, 8)), mask);
            __m256i* ip = reinterpret_cast<__m256i*>(r.image + k);
            // Lanes that fail the depth test keep their old pixel and read nothing.
            __m256i pixel = _mm256_mask_i32gather_epi32(_mm256_loadu_si256(ip), map, index, pass, 4);
            _mm256_storeu_si256(ip, pixel);
            _mm256_storeu_si256(dp, _mm256_blendv_epi8(stored, z, pass));
        }
        z = _mm256_add_epi32(z, dz);
        u = _mm256_add_epi32(u, du);
        v = _mm256_add_epi32(v, dv);
    }
    // The tail is called, not inlined: leave the wide registers clean for it.
    _mm256_zeroupper();
    MappedRunScalar(r, k);
}

}  // namespace

void MappedSpan(int row, MappedEnd a, MappedEnd b, const uint32_t* map, const RasterContext& c, SpanPath path) {
    if (row < c.band.ymin || row >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent s;
    if (!PrepareSpan(a.x, a, b.x, b, lo, hi, s)) return;
    const int32_t n = s.right - s.left;
    const int32_t du = WrapSub(b.u, a.u) / n, dv = WrapSub(b.v, a.v) / n, dz = WrapSub(b.z, a.z) / n;
    const int32_t m = s.first - s.left;  // columns cut off on the left
    const size_t offset = static_cast<size_t>(row) * c.width + s.first;
    MappedRun r{c.image + offset,
                c.depth + offset,
                s.end - s.first,
                hi - s.first,
                WrapAdd(a.z, WrapMul(m, dz)),
                WrapAdd(a.u, WrapMul(m, du)),
                WrapAdd(a.v, WrapMul(m, dv)),
                dz,
                du,
                dv,
                map};
    OnPath(
        path, [&] { MappedRunScalar(r, 0); }, [&] { MappedRunSse41(r); }, [&] { MappedRunAvx2(r); });
}

void MappedTriangle(const TriangleSetup& t, const RasterContext& c, const uint32_t* map, bool useEnv, SpanPath path) {
    VertexSetup s[3] = {t.v[0], t.v[1], t.v[2]};
    SortByRow(s);
    const int32_t y[3] = {PointRow(s[0].point), PointRow(s[1].point), PointRow(s[2].point)};
    if (y[0] >= c.band.ymax || y[2] <= c.band.ymin) return;
    // Values per vertex: column, u, v, depth word.
    int32_t word[3][4], start[3][4];
    for (int i = 0; i < 3; ++i) {
        const MapCoord coord = useEnv ? s[i].env : s[i].tex;
        // 512 is the far border of every texture coordinate; the texel read wraps it.
        if (coord.u < 0 || coord.u > MapSize || coord.v < 0 || coord.v > MapSize) return;
        const int32_t values[4] = {PointColumn(s[i].point), coord.u, coord.v, s[i].depthWord};
        for (int k = 0; k < 4; ++k) {
            word[i][k] = values[k];
            start[i][k] = Fixed8::From(values[k]);
        }
    }
    WalkIntegerTriangle<4>(
        y, start, c.band.ymin, c.band.ymax,
        [&](int from, int to, int32_t dy, int32_t* step) {
            for (int k = 0; k < 4; ++k) step[k] = Fixed8::Slope(Diff16(word[to][k], word[from][k]), dy);
        },
        [&](int row, const IntegerEdge<4>& l, const IntegerEdge<4>& r) {
            MappedSpan(row, {Fixed8::Whole(l.value[0]), l.value[1], l.value[2], l.value[3]},
                       {Fixed8::Whole(r.value[0]), r.value[1], r.value[2], r.value[3]}, map, c, path);
        });
}

void MappedTriangle(const TriangleSetup& t, const RasterContext& c, const uint32_t* map, bool useEnv) {
    MappedTriangle(t, c, map, useEnv, FastestSpanPath());
}
