// Bump-mapped triangles: mode 4 shows the environment texel found at the
// pixel's environment coordinate moved by the bump-map gradient; mode 8
// multiplies it byte by byte with the texture.
//
// All interpolated values are 24.8. The map coordinates step by 255/256 of
// their slope, and in mode 8 so do the edge columns and depths: edges end
// short of their lower vertex and leave the hairlines that belong to the
// mode's look. The environment lookup takes its column from ev and its row
// from eu, mirroring the map across its diagonal relative to mode 3.
#include <immintrin.h>

#include <algorithm>

#include "maps/maps.h"
#include "raster/mapped_bump.h"
#include "raster/fixed_point.h"
#include "raster/triangle_walk.h"

namespace {

constexpr uint32_t MapMask = 0x3FFFF;

// Round to nearest, ties to even (the processor's default conversion).
inline int32_t RoundEven(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }

// n pixels from the first written column; room (>= n) pixels of the row may
// be read and rewritten, so the last group may overhang the span's end.
struct BumpRun {
    uint32_t* image;
    uint32_t* depth;
    int n, room;
    int32_t z, tu, tv, eu, ev;
    int32_t dz, dtu, dtv, deu, dev;
    const uint8_t* bump;
    const uint32_t* env;
    const uint32_t* texture;
};

inline uint32_t BumpTexel(uint32_t tu, uint32_t tv) { return ((tv >> 8) << 9) + (tu >> 8); }

// Environment texel moved by the gradient, or 0 when it lands off the map.
inline uint32_t BumpColour(const BumpRun& r, uint32_t t, int32_t eu, int32_t ev, bool& onMap) {
    const int gx = r.bump[(t - 1) & MapMask] - r.bump[(t + 1) & MapMask];
    const int gy = r.bump[(t - 512) & MapMask] - r.bump[(t + 512) & MapMask];
    // Shifted as unsigned: a negative coordinate lands far off the map.
    const int32_t column = static_cast<int32_t>(static_cast<uint32_t>(ev) >> 8) + gx;
    const int32_t row = static_cast<int32_t>(static_cast<uint32_t>(eu) >> 8) + gy;
    onMap = column >= 0 && column < MapSize && row >= 0 && row < MapSize;
    return onMap ? r.env[row * MapSize + column] : 0u;
}

inline uint32_t Modulate(uint32_t e, uint32_t texel) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= ((((e >> s) & 0xFF) * ((texel >> s) & 0xFF)) >> 8) << s;
    return out;
}

template <bool Textured>
void BumpRunScalar(const BumpRun& r, int from) {
    for (int k = from; k < r.n; ++k) {
        const int32_t z = WrapAdd(r.z, WrapMul(k, r.dz));
        if (z >= static_cast<int32_t>(r.depth[k])) continue;
        const uint32_t t = BumpTexel(static_cast<uint32_t>(WrapAdd(r.tu, WrapMul(k, r.dtu))),
                                     static_cast<uint32_t>(WrapAdd(r.tv, WrapMul(k, r.dtv))));
        bool onMap;
        uint32_t pixel = BumpColour(r, t, WrapAdd(r.eu, WrapMul(k, r.deu)), WrapAdd(r.ev, WrapMul(k, r.dev)), onMap);
        if (Textured && onMap) pixel = Modulate(pixel, r.texture[t & MapMask]);
        r.image[k] = pixel;
        r.depth[k] = static_cast<uint32_t>(z);
    }
}

// --- four pixels at a time.

inline __m128i ModulateBytes(__m128i e, __m128i texel) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(e, zero), _mm_unpacklo_epi8(texel, zero)), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(e, zero), _mm_unpackhi_epi8(texel, zero)), 8);
    return _mm_packus_epi16(lo, hi);
}

template <bool Textured>
void BumpRunSse41(const BumpRun& r) {
    __m128i z = Ramp4(r.z, r.dz), tu = Ramp4(r.tu, r.dtu), tv = Ramp4(r.tv, r.dtv), eu = Ramp4(r.eu, r.deu),
            ev = Ramp4(r.ev, r.dev);
    const __m128i dz = _mm_set1_epi32(WrapMul(4, r.dz)), dtu = _mm_set1_epi32(WrapMul(4, r.dtu)),
                  dtv = _mm_set1_epi32(WrapMul(4, r.dtv)), deu = _mm_set1_epi32(WrapMul(4, r.deu)),
                  dev = _mm_set1_epi32(WrapMul(4, r.dev));
    const __m128i mask = _mm_set1_epi32(MapMask), offMap = _mm_set1_epi32(~(MapSize - 1));
    const __m128i one = _mm_set1_epi32(1), row = _mm_set1_epi32(MapSize);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    int k = 0;
    for (; k < r.n && k + 4 <= r.room; k += 4) {
        __m128i* dp = reinterpret_cast<__m128i*>(r.depth + k);
        const __m128i stored = _mm_loadu_si128(dp);
        // Overhanging lanes fail: their pixels are written back unchanged.
        const __m128i pass =
            _mm_and_si128(_mm_cmpgt_epi32(stored, z), _mm_cmpgt_epi32(_mm_set1_epi32(r.n - k), lane));
        if (_mm_movemask_ps(_mm_castsi128_ps(pass))) {
            const __m128i t = _mm_add_epi32(_mm_slli_epi32(_mm_srli_epi32(tv, 8), 9), _mm_srli_epi32(tu, 8));
            const __m128i gx = _mm_sub_epi32(GatherBytes4(r.bump, _mm_and_si128(_mm_sub_epi32(t, one), mask)),
                                             GatherBytes4(r.bump, _mm_and_si128(_mm_add_epi32(t, one), mask)));
            const __m128i gy = _mm_sub_epi32(GatherBytes4(r.bump, _mm_and_si128(_mm_sub_epi32(t, row), mask)),
                                             GatherBytes4(r.bump, _mm_and_si128(_mm_add_epi32(t, row), mask)));
            const __m128i column = _mm_add_epi32(_mm_srli_epi32(ev, 8), gx);
            const __m128i envRow = _mm_add_epi32(_mm_srli_epi32(eu, 8), gy);
            // Inside 0..511 exactly when no bit above the ninth is set (negatives included).
            const __m128i onMap =
                _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(column, envRow), offMap), _mm_setzero_si128());
            const __m128i index = _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(envRow, 9), column), onMap);
            __m128i colour = _mm_and_si128(Gather4(r.env, index), onMap);
            if (Textured) colour = ModulateBytes(colour, Gather4(r.texture, _mm_and_si128(t, mask)));
            __m128i* ip = reinterpret_cast<__m128i*>(r.image + k);
            _mm_storeu_si128(ip, _mm_blendv_epi8(_mm_loadu_si128(ip), colour, pass));
            _mm_storeu_si128(dp, _mm_blendv_epi8(stored, z, pass));
        }
        z = _mm_add_epi32(z, dz);
        tu = _mm_add_epi32(tu, dtu);
        tv = _mm_add_epi32(tv, dtv);
        eu = _mm_add_epi32(eu, deu);
        ev = _mm_add_epi32(ev, dev);
    }
    BumpRunScalar<Textured>(r, k);
}

// --- eight pixels at a time with hardware gathers.

// Byte heights read as the aligned words that hold them, so no read passes
// the end of the map.
__attribute__((target("avx2"))) inline __m256i GatherHeights8(const uint8_t* bump, __m256i index, __m256i pass) {
    const __m256i word = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(bump),
                                                     _mm256_srli_epi32(index, 2), pass, 4);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(0xFF));
}

__attribute__((target("avx2"))) inline __m256i ModulateBytes8(__m256i e, __m256i texel) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo =
        _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(e, zero), _mm256_unpacklo_epi8(texel, zero)), 8);
    __m256i hi =
        _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(e, zero), _mm256_unpackhi_epi8(texel, zero)), 8);
    return _mm256_packus_epi16(lo, hi);
}

template <bool Textured>
__attribute__((target("avx2"))) void BumpRunAvx2(const BumpRun& r) {
    __m256i z = Ramp8(r.z, r.dz), tu = Ramp8(r.tu, r.dtu), tv = Ramp8(r.tv, r.dtv), eu = Ramp8(r.eu, r.deu),
            ev = Ramp8(r.ev, r.dev);
    const __m256i dz = _mm256_set1_epi32(WrapMul(8, r.dz)), dtu = _mm256_set1_epi32(WrapMul(8, r.dtu)),
                  dtv = _mm256_set1_epi32(WrapMul(8, r.dtv)), deu = _mm256_set1_epi32(WrapMul(8, r.deu)),
                  dev = _mm256_set1_epi32(WrapMul(8, r.dev));
    const __m256i mask = _mm256_set1_epi32(MapMask), offMap = _mm256_set1_epi32(~(MapSize - 1));
    const __m256i one = _mm256_set1_epi32(1), row = _mm256_set1_epi32(MapSize), zero = _mm256_setzero_si256();
    const int* env = reinterpret_cast<const int*>(r.env);
    const int* texture = reinterpret_cast<const int*>(r.texture);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int k = 0;
    for (; k < r.n && k + 8 <= r.room; k += 8) {
        __m256i* dp = reinterpret_cast<__m256i*>(r.depth + k);
        const __m256i stored = _mm256_loadu_si256(dp);
        const __m256i pass =
            _mm256_and_si256(_mm256_cmpgt_epi32(stored, z), _mm256_cmpgt_epi32(_mm256_set1_epi32(r.n - k), lane));
        if (!_mm256_testz_si256(pass, pass)) {
            const __m256i t =
                _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(tv, 8), 9), _mm256_srli_epi32(tu, 8));
            const __m256i gx =
                _mm256_sub_epi32(GatherHeights8(r.bump, _mm256_and_si256(_mm256_sub_epi32(t, one), mask), pass),
                                 GatherHeights8(r.bump, _mm256_and_si256(_mm256_add_epi32(t, one), mask), pass));
            const __m256i gy =
                _mm256_sub_epi32(GatherHeights8(r.bump, _mm256_and_si256(_mm256_sub_epi32(t, row), mask), pass),
                                 GatherHeights8(r.bump, _mm256_and_si256(_mm256_add_epi32(t, row), mask), pass));
            const __m256i column = _mm256_add_epi32(_mm256_srli_epi32(ev, 8), gx);
            const __m256i envRow = _mm256_add_epi32(_mm256_srli_epi32(eu, 8), gy);
            const __m256i inside = _mm256_and_si256(_mm256_or_si256(column, envRow), offMap);
            const __m256i onMap = _mm256_and_si256(pass, _mm256_cmpeq_epi32(inside, zero));
            const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(envRow, 9), column);
            __m256i colour = _mm256_mask_i32gather_epi32(zero, env, index, onMap, 4);
            if (Textured)
                colour = ModulateBytes8(
                    colour, _mm256_mask_i32gather_epi32(zero, texture, _mm256_and_si256(t, mask), onMap, 4));
            __m256i* ip = reinterpret_cast<__m256i*>(r.image + k);
            _mm256_storeu_si256(ip, _mm256_blendv_epi8(_mm256_loadu_si256(ip), colour, pass));
            _mm256_storeu_si256(dp, _mm256_blendv_epi8(stored, z, pass));
        }
        z = _mm256_add_epi32(z, dz);
        tu = _mm256_add_epi32(tu, dtu);
        tv = _mm256_add_epi32(tv, dtv);
        eu = _mm256_add_epi32(eu, deu);
        ev = _mm256_add_epi32(ev, dev);
    }
    _mm256_zeroupper();  // as for the mapped spans: the tail is plain code
    BumpRunScalar<Textured>(r, k);
}

template <bool Textured>
void BumpRunOn(const BumpRun& r, SpanPath path) {
    OnPath(
        path, [&] { BumpRunScalar<Textured>(r, 0); }, [&] { BumpRunSse41<Textured>(r); },
        [&] { BumpRunAvx2<Textured>(r); });
}

void WalkBump(const TriangleSetup& t, const RasterContext& c, BumpMember member, SpanPath path) {
    VertexSetup s[3] = {t.v[0], t.v[1], t.v[2]};
    SortByRow(s);
    const int32_t y[3] = {PointRow(s[0].point), PointRow(s[1].point), PointRow(s[2].point)};
    if (y[0] >= c.band.ymax || y[2] <= c.band.ymin) return;
    // Values per vertex: column, depth, tu, tv, eu, ev.
    int32_t word[3][6], start[3][6];
    for (int i = 0; i < 3; ++i) {
        const int32_t values[6] = {PointColumn(s[i].point), s[i].depthWord, s[i].tex.u, s[i].tex.v,
                                   s[i].env.u,              s[i].env.v};
        for (int k = 0; k < 6; ++k) {
            word[i][k] = values[k];
            start[i][k] = Fixed8::From(values[k]);
        }
    }
    auto steps = [&](int from, int to, int32_t dy, int32_t* step) {
        if (member == BumpMember::Bump) {
            for (int k = 0; k < 2; ++k) step[k] = Fixed8::Slope(Diff16(word[to][k], word[from][k]), dy);
            // The exact quotient stands in for the reciprocal estimate.
            for (int k = 2; k < 6; ++k)
                step[k] = RoundEven(static_cast<float>(Diff16(word[to][k], word[from][k]) * 255) /
                                    static_cast<float>(dy));
        } else {
            const float scale = static_cast<float>(dy) / 255.0f;
            for (int k = 0; k < 6; ++k)
                step[k] = RoundEven(static_cast<float>(Diff16(word[to][k], word[from][k])) / scale);
        }
    };
    WalkIntegerTriangle<6>(y, start, c.band.ymin, c.band.ymax, steps,
                           [&](int row, const IntegerEdge<6>& l, const IntegerEdge<6>& r) {
                               const int32_t* a = l.value;
                               const int32_t* b = r.value;
                               BumpSpan(row, {Fixed8::Whole(a[0]), a[2], a[3], a[4], a[5], a[1]},
                                        {Fixed8::Whole(b[0]), b[2], b[3], b[4], b[5], b[1]}, c, member, path);
                           });
}

}  // namespace

void BumpSpan(int row, BumpEnd a, BumpEnd b, const RasterContext& c, BumpMember member, SpanPath path) {
    if (row < c.band.ymin || row >= c.band.ymax) return;
    int lo, hi;
    SpanColumns(c, lo, hi);
    SpanExtent s;
    if (!PrepareSpan(a.x, a, b.x, b, lo, hi, s)) return;
    const int32_t n = s.right - s.left;
    const float width = static_cast<float>(n);
    auto step = [&](int32_t left, int32_t right) {
        return RoundEven(static_cast<float>(WrapSub(right, left)) / width);
    };
    const int32_t dtu = step(a.tu, b.tu), dtv = step(a.tv, b.tv), deu = step(a.eu, b.eu), dev = step(a.ev, b.ev);
    const int32_t dz = member == BumpMember::Bump ? WrapSub(b.z, a.z) / n : step(a.z, b.z);
    const int first = s.first, end = s.end;
    const int32_t m = first - s.left;  // columns cut off on the left
    const size_t offset = static_cast<size_t>(row) * c.width + first;
    const Maps& maps = *c.maps;
    const BumpRun r{c.image + offset,
                    c.depth + offset,
                    end - first,
                    hi - first,
                    WrapAdd(a.z, WrapMul(m, dz)),
                    WrapAdd(a.tu, WrapMul(m, dtu)),
                    WrapAdd(a.tv, WrapMul(m, dtv)),
                    WrapAdd(a.eu, WrapMul(m, deu)),
                    WrapAdd(a.ev, WrapMul(m, dev)),
                    dz,
                    dtu,
                    dtv,
                    deu,
                    dev,
                    maps.BumpMap.data(),
                    maps.EnvironmentMap.data(),
                    SurfaceTexture(c)};
    if (member == BumpMember::Bump)
        BumpRunOn<false>(r, path);
    else
        BumpRunOn<true>(r, path);
}

void BumpTriangle(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    WalkBump(t, c, BumpMember::Bump, path);
}
void BumpTextureTriangle(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    WalkBump(t, c, BumpMember::BumpTexture, path);
}
void BumpTriangle(const TriangleSetup& t, const RasterContext& c) { BumpTriangle(t, c, FastestSpanPath()); }
void BumpTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    BumpTextureTriangle(t, c, FastestSpanPath());
}
