// Per-pixel Phong: interpolated normals lit on their own by the three pixel
// lights, brightest light per channel, float depth test first.
// The eight-lane kernels are inlined into AVX2 functions; the ABI warning
// is about out-of-line calls that never happen.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstring>

#include "maps/maps.h"
#include "raster/phong_common.h"

namespace {

// Ramp vectors: 0 the normal, 1 the depth in its first lane.
using PhongRamp = SpanRamp<2>;

// Built once per triangle: the lights broadcast to lanes.
template <class V>
struct VectorPhong {
    using F = typename V::F;
    LightLanes<V> lights;
    explicit VectorPhong(const RasterContext& c) : lights(c.maps->PixelLightTable.data()) {}

    void Span(const PhongRamp& r, uint32_t* imageRow, float* depthRow) const {
        const F index = V::Index(), limit = V::Set(255.0f);
        const F z0 = V::Set(r.base[4]), dz = V::Set(r.step[4]);
        const F n0[3] = {V::Set(r.base[0]), V::Set(r.base[1]), V::Set(r.base[2])};
        const F dn[3] = {V::Set(r.step[0]), V::Set(r.step[1]), V::Set(r.step[2])};
        ForEachGroup<V>(r.start, r.end, r.limit, imageRow, depthRow, [&](int x, F valid, uint32_t* image, float* depth) {
            const F k = V::Add(V::Set(static_cast<float>(x - r.xa)), index);
            const F z = V::Add(z0, V::Mul(k, dz));
            // Not comparable (NaN) is not nearer.
            const F stored = V::Load(depth);
            const F nearer = V::And(V::Less(z, stored), valid);
            if (!V::Mask(nearer)) return;
            V::Store(depth, V::Select(nearer, stored, z));

            F n[3];
            #pragma GCC unroll 4
            for (int i = 0; i < 3; ++i) n[i] = V::Add(n0[i], V::Mul(k, dn[i]));
            NormaliseLanes<V>(n);
            F acc[3] = {V::Set(0.0f), V::Set(0.0f), V::Set(0.0f)};
            #pragma GCC unroll 4
            for (int l = 0; l < 3; ++l) {
                // d is deliberately not clamped: a light behind the surface
                // still adds its (even) d^8 highlight.
                F d;
                DotLanes<V>(lights.dir[l], n, d);
                const F d2 = V::Mul(d, d), d4 = V::Mul(d2, d2), d8 = V::Mul(d4, d4);
                #pragma GCC unroll 4
                for (int i = 0; i < 3; ++i) {
                    F c = V::Add(V::Mul(d, lights.diffuse[l][i]), V::Mul(d8, lights.specular[l][i]));
                    c = V::Min(c, limit);  // a NaN becomes 255
                    acc[i] = V::Max(acc[i], c);
                }
            }
            // The accumulator lies in 0..255, so rounding needs no saturation.
            const typename V::I bgr[3] = {V::Round(acc[0]), V::Round(acc[1]), V::Round(acc[2])};
            typename V::I colour;
            PackLanes<V>(bgr, colour);
            V::StoreI(image, V::SelectI(nearer, V::LoadI(image), colour));
        });
    }
};

// One pixel at a time, written from the definition; the vector kernels must
// match it exactly.
struct ScalarPhong {
    const PixelLight* lights;
    explicit ScalarPhong(const RasterContext& c) : lights(c.maps->PixelLightTable.data()) {}

    void Span(const PhongRamp& r, uint32_t* imageRow, float* depthRow) const {
        for (int x = r.start; x < r.end; ++x) {
            const float k = static_cast<float>(x - r.xa);
            const float z = r.base[4] + k * r.step[4];
            float stored;
            std::memcpy(&stored, depthRow + x, sizeof stored);
            if (!(z < stored)) continue;
            std::memcpy(depthRow + x, &z, sizeof z);
            float n[3];
            for (int i = 0; i < 3; ++i) n[i] = r.base[i] + k * r.step[i];
            const float s = RsqrtLane(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& v : n) v *= s;
            float acc[3] = {0.0f, 0.0f, 0.0f};
            for (int l = 0; l < 3; ++l) {
                const float* dir = lights[l].direction;
                const float d = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
                const float d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
                for (int i = 0; i < 3; ++i) {
                    const float c = MinLane(d * lights[l].diffuse[i] + d8 * lights[l].specular[i], 255.0f);
                    acc[i] = MaxLane(acc[i], c);
                }
            }
            imageRow[x] = PackPixel(RoundLane(acc[0]), RoundLane(acc[1]), RoundLane(acc[2]));
        }
    }
};

template <class Kernel>
inline void Row(int y, int xa, const __m128* va, int xb, const __m128* vb, const RasterContext& c,
                const ScreenBand& band, const Kernel& kernel) {
    PhongRamp r;
    if (!PrepareSpan(xa, va, xb, vb, band, r)) return;
    const size_t row = static_cast<size_t>(y) * c.width;
    kernel.Span(r, c.image + row, FloatDepth(c) + row);
}

template <class Kernel>
inline void Triangle(const TriangleSetup& t, const RasterContext& c) {
    WalkVertex<2> p[3];
    for (int i = 0; i < 3; ++i) {
        p[i].x = PointColumn(t.v[i].point);
        p[i].y = PointRow(t.v[i].point);
        p[i].v[0] = LoadVec4(t.v[i].normal);
        p[i].v[1] = _mm_set_ss(t.v[i].floatDepth);
    }
    const ScreenBand band = ClampBand(c);
    const Kernel kernel(c);
    WalkTriangle<2>(p, band, [&](int y, int xa, const __m128* va, int xb, const __m128* vb) {
        Row(y, xa, va, xb, vb, c, band, kernel);
    });
}

template <class Kernel>
inline void Span(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c) {
    const ScreenBand band = ClampBand(c);
    if (y < band.ymin || y >= band.ymax) return;
    Row(y, xa, a, xb, b, c, band, Kernel(c));
}

// Each width is one flattened function, so the lane helpers inline into
// code of the right target.
void TriangleScalar(const TriangleSetup& t, const RasterContext& c) { Triangle<ScalarPhong>(t, c); }
__attribute__((flatten)) void TriangleSse(const TriangleSetup& t, const RasterContext& c) {
    Triangle<VectorPhong<Lanes4>>(t, c);
}
__attribute__((target("avx2"), flatten)) void TriangleAvx2(const TriangleSetup& t, const RasterContext& c) {
    Triangle<VectorPhong<Lanes8>>(t, c);
}

void SpanScalar(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c) {
    Span<ScalarPhong>(y, a, xa, b, xb, c);
}
__attribute__((flatten)) void SpanSse(int y, const __m128* a, int xa, const __m128* b, int xb, const RasterContext& c) {
    Span<VectorPhong<Lanes4>>(y, a, xa, b, xb, c);
}
__attribute__((target("avx2"), flatten)) void SpanAvx2(int y, const __m128* a, int xa, const __m128* b, int xb,
                                                       const RasterContext& c) {
    Span<VectorPhong<Lanes8>>(y, a, xa, b, xb, c);
}

}  // namespace

void PhongSpan(int y, int xa, const Vec4& na, float za, int xb, const Vec4& nb, float zb, const RasterContext& c,
               SimdLevel level) {
    const __m128 a[2] = {LoadVec4(na), _mm_set_ss(za)}, b[2] = {LoadVec4(nb), _mm_set_ss(zb)};
    switch (level) {
        case SimdLevel::Scalar: SpanScalar(y, a, xa, b, xb, c); break;
        case SimdLevel::Sse: SpanSse(y, a, xa, b, xb, c); break;
        case SimdLevel::Avx2: SpanAvx2(y, a, xa, b, xb, c); break;
    }
}

void PhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: TriangleScalar(t, c); break;
        case SimdLevel::Sse: TriangleSse(t, c); break;
        case SimdLevel::Avx2: TriangleAvx2(t, c); break;
    }
}

void PhongTriangle(const TriangleSetup& t, const RasterContext& c) { PhongTriangleAt(t, c, BestSimdLevel()); }
