// Per-pixel Phong: interpolated normals lit on their own by the three pixel
// lights, brightest light per channel, float depth test first.
// The eight-lane kernels are inlined into AVX2 functions; the ABI warning
// is about out-of-line calls that never happen.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstring>

#include "maps/maps.h"
#include "raster/phong_common.h"

namespace {

// One ramp vector: the normal, the depth in its unused fourth lane, so a
// row needs one division.
using PhongRamp = SpanRamp<1>;

// Built once per triangle: the lights broadcast to lanes. A span only
// tests and writes depth; the groups with a nearer lane wait in the queue,
// their normals interpolated, to be shaded in pairs.
template <class V>
struct VectorPhong {
    using F = typename V::F;
    using Queue = GroupQueue<V, 3>;
    LightLanes<V> lights;
    Queue queue;
    explicit VectorPhong(const RasterContext& c) : lights(c.maps->PixelLightTable.data()) {}

    void Span(const PhongRamp& r, uint32_t* imageRow, float* depthRow) {
        const F z0 = V::Set(r.base[3]), dz = V::Set(r.step[3]);
        const F n0[3] = {V::Set(r.base[0]), V::Set(r.base[1]), V::Set(r.base[2])};
        const F dn[3] = {V::Set(r.step[0]), V::Set(r.step[1]), V::Set(r.step[2])};
        ForEachGroup<V>(
            r, imageRow, depthRow,
            [&](F k, F valid, uint32_t* image, float* depth) {
                const F z = V::Add(z0, V::Mul(k, dz));
                // Not comparable (NaN) is not nearer.
                const F stored = V::Load(depth);
                const F nearer = V::And(V::Less(z, stored), valid);
                V::Store(depth, V::Select(nearer, stored, z));
                typename Queue::Entry& e = queue.Next();
                #pragma GCC unroll 4
                for (int i = 0; i < 3; ++i) e.v[i] = V::Add(n0[i], V::Mul(k, dn[i]));
                e.mask = nearer;
                e.image = image;
                _mm_prefetch(reinterpret_cast<const char*>(image), _MM_HINT_T0);
                if (queue.Keep(V::Mask(nearer) != 0)) Finish();
            },
            [&] { Finish(); });
    }

    void Finish() { queue.Drain(*this); }

    // G groups written side by side, so that their chains overlap.
    template <int G>
    void Shade(const typename Queue::Entry* e) const {
        const F limit = V::Set(255.0f);
        F n[G][3], acc[G][3];
        #pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            #pragma GCC unroll 4
            for (int i = 0; i < 3; ++i) {
                n[g][i] = e[g].v[i];
                acc[g][i] = V::Set(0.0f);
            }
            NormaliseLanes<V>(n[g]);
        }
        #pragma GCC unroll 4
        for (int l = 0; l < 3; ++l) {
            #pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                // d is deliberately not clamped: a light behind the surface
                // still adds its (even) d^8 highlight.
                F d;
                DotLanes<V>(lights.dir[l], n[g], d);
                const F d2 = V::Mul(d, d), d4 = V::Mul(d2, d2), d8 = V::Mul(d4, d4);
                #pragma GCC unroll 4
                for (int i = 0; i < 3; ++i) {
                    F c = V::Add(V::Mul(d, lights.diffuse[l][i]), V::Mul(d8, lights.specular[l][i]));
                    c = V::Min(c, limit);  // a NaN becomes 255
                    acc[g][i] = V::Max(acc[g][i], c);
                }
            }
        }
        #pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            // The accumulator lies in 0..255, so rounding needs no saturation.
            const typename V::I bgr[3] = {V::Round(acc[g][0]), V::Round(acc[g][1]), V::Round(acc[g][2])};
            typename V::I colour;
            PackLanes<V>(bgr, colour);
            V::StoreI(e[g].image, V::SelectI(e[g].mask, V::LoadI(e[g].image), colour));
        }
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
            const float z = r.base[3] + k * r.step[3];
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
    void Finish() {}
};

__m128 NormalAndDepth(const Vec4& n, float z) { return _mm_insert_ps(LoadVec4(n), _mm_set_ss(z), 0x30); }

struct PhongFamily {
    static constexpr int K = 1;
    using Scalar = ScalarPhong;
    template <class V>
    using Vector = VectorPhong<V>;
    static void Load(const VertexSetup& s, __m128* v) { v[0] = NormalAndDepth(s.normal, s.floatDepth); }
    template <class Kernel>
    static void Fill(const PhongRamp& r, const RasterContext& c, size_t row, Kernel& kernel) {
        kernel.Span(r, c.image + row, FloatDepth(c) + row);
    }
};

}  // namespace

void PhongSpan(int y, int xa, const Vec4& na, float za, int xb, const Vec4& nb, float zb, const RasterContext& c,
               SimdLevel level) {
    const __m128 a[1] = {NormalAndDepth(na, za)}, b[1] = {NormalAndDepth(nb, zb)};
    FloatSpanAt<PhongFamily>(y, a, xa, b, xb, c, level);
}

void PhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level) {
    FloatTriangleAt<PhongFamily>(t, c, level);
}

void PhongTriangle(const TriangleSetup& t, const RasterContext& c) { PhongTriangleAt(t, c, BestSimdLevel()); }
