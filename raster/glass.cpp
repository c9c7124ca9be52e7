// Glass: each face's light is added to the view with saturation, no depth.
// Saturating additions of non-negative values commute, so the face order
// and the bands do not change the picture.
// The eight-lane kernels are inlined into AVX2 functions; the ABI warning
// is about out-of-line calls that never happen.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "maps/maps.h"
#include "raster/phong_common.h"

namespace {

// Ramp vector 0: the normal.
using GlassRamp = SpanRamp<1>;

template <class V>
inline void GlassPixels(const GlassRamp& r, const PixelLight* table, uint32_t* imageRow) {
    using F = typename V::F;
    const LightLanes<V> lights(table);
    const F index = V::Index(), zero = V::Set(0.0f), limit = V::Set(255.0f);
    const F n0[3] = {V::Set(r.base[0]), V::Set(r.base[1]), V::Set(r.base[2])};
    const F dn[3] = {V::Set(r.step[0]), V::Set(r.step[1]), V::Set(r.step[2])};
    ForEachGroup<V::W>(r.start, r.end, imageRow, nullptr, [&](int x, uint32_t* image, float*) {
        const F k = V::Add(V::Set(static_cast<float>(x - r.xa)), index);
        F n[3];
        for (int i = 0; i < 3; ++i) n[i] = V::Add(n0[i], V::Mul(k, dn[i]));
        NormaliseLanes<V>(n);
        // Components facing the viewer are dropped, so the back faces
        // collect the highlights.
        for (F& c : n) c = V::Max(c, zero);
        F acc[3] = {zero, zero, zero};
        for (int l = 0; l < 3; ++l) {
            F d;
            DotLanes<V>(lights.dir[l], n, d);
            const F d2 = V::Mul(d, d), d4 = V::Mul(d2, d2), d8 = V::Mul(d4, d4);
            for (int i = 0; i < 3; ++i) {
                F c = V::Add(V::Add(V::Mul(d, lights.diffuse[l][i]), V::Mul(d8, lights.specular[l][i])),
                             lights.ambient[l][i]);
                acc[i] = V::Max(acc[i], V::Min(c, limit));
            }
        }
        const typename V::I bgr[3] = {V::Round(acc[0]), V::Round(acc[1]), V::Round(acc[2])};
        typename V::I colour;
        PackLanes<V>(bgr, colour);
        V::StoreI(image, V::AddSaturateBytes(V::LoadI(image), colour));
    });
}

uint32_t AddSaturated(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t s = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        sum |= std::min<uint32_t>(s, 255) << shift;
    }
    return sum;
}

void GlassPixelsScalar(const GlassRamp& r, const PixelLight* lights, uint32_t* imageRow) {
    for (int x = r.start; x < r.end; ++x) {
        const float k = static_cast<float>(x - r.xa);
        float n[3];
        for (int i = 0; i < 3; ++i) n[i] = r.base[i] + k * r.step[i];
        const float s = RsqrtLane(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) c = MaxLane(c * s, 0.0f);
        float acc[3] = {0.0f, 0.0f, 0.0f};
        for (int l = 0; l < 3; ++l) {
            const float* dir = lights[l].direction;
            const float d = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
            const float d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
            for (int i = 0; i < 3; ++i) {
                const float c = d * lights[l].diffuse[i] + d8 * lights[l].specular[i] + lights[l].ambient[i];
                acc[i] = MaxLane(acc[i], MinLane(c, 255.0f));
            }
        }
        imageRow[x] = AddSaturated(imageRow[x], PackPixel(RoundLane(acc[0]), RoundLane(acc[1]), RoundLane(acc[2])));
    }
}

__attribute__((flatten)) void GlassPixelsSse(const GlassRamp& r, const PixelLight* lights, uint32_t* imageRow) {
    GlassPixels<Lanes4>(r, lights, imageRow);
}

__attribute__((target("avx2"), flatten)) void GlassPixelsAvx2(const GlassRamp& r, const PixelLight* lights,
                                                              uint32_t* imageRow) {
    GlassPixels<Lanes8>(r, lights, imageRow);
}

using GlassKernel = void (*)(const GlassRamp&, const PixelLight*, uint32_t*);

GlassKernel KernelFor(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return GlassPixelsScalar;
        case SimdLevel::Sse: return GlassPixelsSse;
        case SimdLevel::Avx2: return GlassPixelsAvx2;
    }
    return GlassPixelsSse;
}

void GlassRow(int y, int xa, const __m128* va, int xb, const __m128* vb, const RasterContext& c,
              const ScreenBand& band, GlassKernel kernel) {
    GlassRamp r;
    if (!PrepareSpan(xa, va, xb, vb, band, r)) return;
    kernel(r, c.maps->PixelLightTable.data(), c.image + static_cast<size_t>(y) * c.width);
}

}  // namespace

void GlassSpan(int y, int xa, const Vec4& na, int xb, const Vec4& nb, const RasterContext& c, SimdLevel level) {
    const ScreenBand band = ClampBand(c);
    if (y < band.ymin || y >= band.ymax) return;
    const __m128 a[1] = {LoadVec4(na)}, b[1] = {LoadVec4(nb)};
    GlassRow(y, xa, a, xb, b, c, band, KernelFor(level));
}

void GlassTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level) {
    WalkVertex<1> p[3];
    for (int i = 0; i < 3; ++i) {
        p[i].x = PointColumn(t.v[i].point);
        p[i].y = PointRow(t.v[i].point);
        p[i].v[0] = LoadVec4(t.v[i].normal);
    }
    const ScreenBand band = ClampBand(c);
    const GlassKernel kernel = KernelFor(level);
    WalkTriangle<1>(p, band, [&](int y, int xa, const __m128* va, int xb, const __m128* vb) {
        GlassRow(y, xa, va, xb, vb, c, band, kernel);
    });
}

void GlassTriangle(const TriangleSetup& t, const RasterContext& c) { GlassTriangleAt(t, c, BestSimdLevel()); }
