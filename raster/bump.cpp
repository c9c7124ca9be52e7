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
#include "raster/int_kernels.h"
#include "raster/triangle_walk.h"

namespace {

// Round to nearest, ties to even (the processor's default conversion).
inline int32_t RoundEven(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }

void WalkBump(const CornerRefs& t, const RasterContext& c, BumpMember member, SpanPath path) {
    const CornerRefs sorted = SortedByRow(t);
    const VertexSetup* const* s = sorted.v;
    const int32_t y[3] = {PointRow(s[0]->point), PointRow(s[1]->point), PointRow(s[2]->point)};
    if (y[0] >= c.band.ymax || y[2] <= c.band.ymin) return;
    // Values per vertex: column, depth, tu, tv, eu, ev.
    int32_t word[3][6], start[3][6];
    for (int i = 0; i < 3; ++i) {
        const int32_t values[6] = {PointColumn(s[i]->point), s[i]->depthWord, s[i]->tex.u, s[i]->tex.v,
                                   s[i]->env.u,              s[i]->env.v};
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
    // The map coordinates' quotients side by side, each rounded to nearest
    // even as a lone one would be.
    alignas(16) int32_t coordinate[4];
    const __m128i difference = _mm_sub_epi32(_mm_setr_epi32(b.tu, b.tv, b.eu, b.ev), _mm_setr_epi32(a.tu, a.tv, a.eu, a.ev));
    _mm_store_si128(reinterpret_cast<__m128i*>(coordinate),
                    _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(difference), _mm_set1_ps(width))));
    const int32_t dtu = coordinate[0], dtv = coordinate[1], deu = coordinate[2], dev = coordinate[3];
    const int32_t dz = member == BumpMember::Bump ? WrapSub(b.z, a.z) / n
                                                  : RoundEven(static_cast<float>(WrapSub(b.z, a.z)) / width);
    const int32_t m = s.first - s.left;  // columns cut off on the left
    const int32_t value[5] = {WrapAdd(a.z, WrapMul(m, dz)), WrapAdd(a.tu, WrapMul(m, dtu)), WrapAdd(a.tv, WrapMul(m, dtv)),
                              WrapAdd(a.eu, WrapMul(m, deu)), WrapAdd(a.ev, WrapMul(m, dev))};
    const int32_t steps[5] = {dz, dtu, dtv, deu, dev};
    const size_t base = static_cast<size_t>(row) * c.width;
    const IntegerRow pixels{c.image + base, reinterpret_cast<int32_t*>(c.depth) + base, hi};
    const Maps& maps = *c.maps;
    const uint8_t* bump = maps.BumpMap.data();
    const uint32_t* environment = maps.EnvironmentMap.data();
    if (member == BumpMember::Bump)
        ShadeIntegerRow(path, BumpShade<false>{bump, environment, nullptr}, pixels, s.first, s.end, value, steps);
    else
        ShadeIntegerRow(path, BumpShade<true>{bump, environment, SurfaceTexture(c)}, pixels, s.first, s.end,
                        value, steps);
}

void BumpTriangle(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    WalkBump(CornersOf(t), c, BumpMember::Bump, path);
}
void BumpTextureTriangle(const TriangleSetup& t, const RasterContext& c, SpanPath path) {
    WalkBump(CornersOf(t), c, BumpMember::BumpTexture, path);
}
void BumpCorners(const CornerRefs& t, const RasterContext& c) { WalkBump(t, c, BumpMember::Bump, FastestSpanPath()); }
void BumpTextureCorners(const CornerRefs& t, const RasterContext& c) {
    WalkBump(t, c, BumpMember::BumpTexture, FastestSpanPath());
}
void BumpTriangle(const TriangleSetup& t, const RasterContext& c) { BumpTriangle(t, c, FastestSpanPath()); }
void BumpTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    BumpTextureTriangle(t, c, FastestSpanPath());
}
