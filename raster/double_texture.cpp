// Double texture: each pixel is the texture texel times the environment
// texel, channel by channel, >> 8, with a fourth byte of 255.
//
// Depth and the four map coordinates are 24.8. The coordinates enter as
// unsigned words and their steps are rounded to nearest (per row from a
// single-precision reciprocal, per pixel from a single-precision quotient);
// the depth steps truncate.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "maps/maps.h"
#include "raster/fixed_point.h"
#include "raster/textured_spans.h"

namespace {

inline void Span(SpanPath path, int y, int xa, const int32_t* va, int xb, const int32_t* vb, const RasterContext& c) {
    auto steps = [](const int32_t* difference, int n, int32_t* step) {
        step[DtDepth] = difference[DtDepth] / n;
        // The four coordinates: single-precision quotients rounded to nearest even.
        __m128 q = _mm_div_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(difference + DtTexU))),
                              _mm_set1_ps(static_cast<float>(n)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(step + DtTexU), _mm_cvtps_epi32(q));
    };
    const DoubleTextureShade shade{SurfaceTexture(c), c.maps->EnvironmentMap.data()};
    TexturedSpan(path, y, xa, va, xb, vb, c, shade, steps);
}

}  // namespace

void DoubleTextureSpan(SpanPath path, int y, SpanEnd<DtCount> a, SpanEnd<DtCount> b, const RasterContext& c) {
    Span(path, y, a.x, a.value, b.x, b.value, c);
}

void DoubleTextureTriangleOn(SpanPath path, const TriangleSetup& t, const RasterContext& c) {
    DoubleTextureCornersOn(path, CornersOf(t), c);
}

void DoubleTextureCornersOn(SpanPath path, const CornerRefs& t, const RasterContext& c) {
    const CornerRefs sorted = SortedByRow(t);
    const VertexSetup* const* v = sorted.v;
    // The span values (the depth word, then the map coordinates as unsigned
    // words), then the column.
    constexpr int Column = DtCount;
    int32_t y[3], word[3][DtCount + 1], start[3][DtCount + 1];
    for (int i = 0; i < 3; ++i) {
        y[i] = PointRow(v[i]->point);
        word[i][DtDepth] = v[i]->depthWord;
        word[i][DtTexU] = static_cast<uint16_t>(v[i]->tex.u);
        word[i][DtTexV] = static_cast<uint16_t>(v[i]->tex.v);
        word[i][DtEnvU] = static_cast<uint16_t>(v[i]->env.u);
        word[i][DtEnvV] = static_cast<uint16_t>(v[i]->env.v);
        word[i][Column] = PointColumn(v[i]->point);
        for (int k = 0; k <= DtCount; ++k) start[i][k] = Fixed8::From(word[i][k]);
    }
    auto steps = [&](int from, int to, int32_t dy, int32_t* step) {
        const int32_t truncated[2] = {start[to][Column] - start[from][Column],
                                      start[to][DtDepth] - start[from][DtDepth]};
        int32_t quotient[2];
        DivideTruncating<2>(truncated, dy, quotient);
        step[Column] = quotient[0];
        step[DtDepth] = quotient[1];
        const float reciprocal = 1.0f / static_cast<float>(dy);
        for (int k = DtTexU; k < DtCount; ++k)
            step[k] = static_cast<int32_t>(
                std::nearbyint(static_cast<float>((word[to][k] - word[from][k]) * 256) * reciprocal));
    };
    WalkIntegerTriangle<DtCount + 1>(
        y, start, std::max<int>(c.band.ymin, 0), std::min<int>(c.band.ymax, c.height), steps,
        [&](int row, const IntegerEdge<DtCount + 1>& l, const IntegerEdge<DtCount + 1>& r) {
            Span(path, row, Fixed8::Whole(l.value[Column]), l.value, Fixed8::Whole(r.value[Column]), r.value, c);
        });
}

void DoubleTextureTriangle(const TriangleSetup& t, const RasterContext& c) {
    DoubleTextureTriangleOn(FastestSpanPath(), t, c);
}

void DoubleTextureCorners(const CornerRefs& t, const RasterContext& c) {
    DoubleTextureCornersOn(FastestSpanPath(), t, c);
}
