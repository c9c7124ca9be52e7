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

// As for Phong, the groups wait in a queue to be shaded in pairs.
template <class V>
struct VectorGlass {
    using F = typename V::F;
    using Queue = GroupQueue<V, 3>;
    LightLanes<V> lights;
    Queue queue;
    explicit VectorGlass(const RasterContext& c) : lights(c.maps->PixelLightTable.data()) {}

    void Span(const GlassRamp& r, uint32_t* imageRow) {
        const F n0[3] = {V::Set(r.base[0]), V::Set(r.base[1]), V::Set(r.base[2])};
        const F dn[3] = {V::Set(r.step[0]), V::Set(r.step[1]), V::Set(r.step[2])};
        ForEachGroup<V>(
            r, imageRow, nullptr,
            [&](F k, F valid, uint32_t* image, float*) {
                typename Queue::Entry& e = queue.Next();
                #pragma GCC unroll 4
                for (int i = 0; i < 3; ++i) e.v[i] = V::Add(n0[i], V::Mul(k, dn[i]));
                e.mask = valid;
                e.image = image;
                if (queue.Keep(true)) Finish();
            },
            [&] { Finish(); });
    }

    void Finish() { queue.Drain(*this); }

    template <int G>
    void Shade(const typename Queue::Entry* e) const {
        const F zero = V::Set(0.0f), limit = V::Set(255.0f);
        F n[G][3], acc[G][3];
        #pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            #pragma GCC unroll 4
            for (int i = 0; i < 3; ++i) {
                n[g][i] = e[g].v[i];
                acc[g][i] = zero;
            }
            NormaliseLanes<V>(n[g]);
            // Components facing the viewer are dropped, so the back faces
            // collect the highlights.
            #pragma GCC unroll 4
            for (F& c : n[g]) c = V::Max(c, zero);
        }
        #pragma GCC unroll 4
        for (int l = 0; l < 3; ++l) {
            #pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                F d;
                DotLanes<V>(lights.dir[l], n[g], d);
                const F d2 = V::Mul(d, d), d4 = V::Mul(d2, d2), d8 = V::Mul(d4, d4);
                #pragma GCC unroll 4
                for (int i = 0; i < 3; ++i) {
                    F c = V::Add(V::Add(V::Mul(d, lights.diffuse[l][i]), V::Mul(d8, lights.specular[l][i])),
                                 lights.ambient[l][i]);
                    acc[g][i] = V::Max(acc[g][i], V::Min(c, limit));
                }
            }
        }
        #pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            const typename V::I bgr[3] = {V::Round(acc[g][0]), V::Round(acc[g][1]), V::Round(acc[g][2])};
            typename V::I colour;
            PackLanes<V>(bgr, colour);
            const typename V::I old = V::LoadI(e[g].image);
            V::StoreI(e[g].image, V::SelectI(e[g].mask, old, V::AddSaturateBytes(old, colour)));
        }
    }
};

uint32_t AddSaturated(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t s = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        sum |= std::min<uint32_t>(s, 255) << shift;
    }
    return sum;
}

struct ScalarGlass {
    const PixelLight* lights;
    explicit ScalarGlass(const RasterContext& c) : lights(c.maps->PixelLightTable.data()) {}

    void Span(const GlassRamp& r, uint32_t* imageRow) const {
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
            imageRow[x] =
                AddSaturated(imageRow[x], PackPixel(RoundLane(acc[0]), RoundLane(acc[1]), RoundLane(acc[2])));
        }
    }
    void Finish() {}
};

struct GlassFamily {
    static constexpr int K = 1;
    using Scalar = ScalarGlass;
    template <class V>
    using Vector = VectorGlass<V>;
    static void Load(const VertexSetup& s, __m128* v) { v[0] = LoadVec4(s.normal); }
    template <class Kernel>
    static void Fill(const GlassRamp& r, const RasterContext& c, size_t row, Kernel& kernel) {
        kernel.Span(r, c.image + row);
    }
};

}  // namespace

void GlassSpan(int y, int xa, const Vec4& na, int xb, const Vec4& nb, const RasterContext& c, SimdLevel level) {
    const __m128 a[1] = {LoadVec4(na)}, b[1] = {LoadVec4(nb)};
    FloatSpanAt<GlassFamily>(y, a, xa, b, xb, c, level);
}

void GlassTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level) {
    FloatTriangleAt<GlassFamily>(t, c, level);
}

void GlassTriangle(const TriangleSetup& t, const RasterContext& c) { GlassTriangleAt(t, c, BestSimdLevel()); }
