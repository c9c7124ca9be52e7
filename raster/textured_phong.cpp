// Bilinear-filtered texture scaled by the squared cosine to light 0,
// float depth test first.
// The eight-lane kernels are inlined into AVX2 functions; the ABI warning
// is about out-of-line calls that never happen.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstring>

#include "maps/maps.h"
#include "raster/phong_common.h"

namespace {

// Ramp vectors: 0 the normal, 1 (u, v, depth).
using TexturedRamp = SpanRamp<2>;

// The last 2 x 2 block starts here. The lower clamp keeps a coordinate that
// rounding pushed below zero, and lanes past the span's end, inside the
// texture.
constexpr float LastBlock = 510.0f;

template <class V>
struct VectorTextured {
    using F = typename V::F;
    using I = typename V::I;
    const uint32_t* texture;
    F dir[3];
    explicit VectorTextured(const RasterContext& c) : texture(c.maps->TextureImage.data()) {
        #pragma GCC unroll 4
        for (int i = 0; i < 3; ++i) dir[i] = V::Set(c.maps->LightTable[0].direction[i]);
    }

    void Span(const TexturedRamp& r, uint32_t* imageRow, float* depthRow) const {
        const F zero = V::Set(0.0f), one = V::Set(1.0f), last = V::Set(LastBlock);
        const F full = V::Set(255.0f);
        const I byte = V::SetI(0xFF), low = V::SetI(0), high = V::SetI(255);
        F base[7], step[7];
        #pragma GCC unroll 4
        for (int i : {0, 1, 2, 4, 5, 6}) {
            base[i] = V::Set(r.base[i]);
            step[i] = V::Set(r.step[i]);
        }
        ForEachGroup<V>(r, imageRow, depthRow, [&](F k, F valid, uint32_t* image, float* depth) {
            const F z = V::Add(base[6], V::Mul(k, step[6]));
            const F stored = V::Load(depth);
            const F nearer = V::And(V::Less(z, stored), valid);
            if (!V::Mask(nearer)) return;
            V::Store(depth, V::Select(nearer, stored, z));

            F n[3];
            #pragma GCC unroll 4
            for (int i = 0; i < 3; ++i) n[i] = V::Add(base[i], V::Mul(k, step[i]));
            NormaliseLanes<V>(n);
            // Squared without clamping: light from behind counts as from the front.
            F d;
            DotLanes<V>(dir, n, d);
            const F b = V::Mul(V::Mul(full, d), d);

            const F u = V::Max(V::Min(V::Add(base[4], V::Mul(k, step[4])), last), zero);
            const F v = V::Max(V::Min(V::Add(base[5], V::Mul(k, step[5])), last), zero);
            const I iu = V::Trunc(u), iv = V::Trunc(v);
            const F fu = V::Sub(u, V::ToFloat(iu)), fv = V::Sub(v, V::ToFloat(iv));
            const F gu = V::Sub(one, fu), gv = V::Sub(one, fv);
            const F w00 = V::Mul(gu, gv), w10 = V::Mul(fu, gv), w01 = V::Mul(gu, fv), w11 = V::Mul(fu, fv);
            // Every lane, also one past the span's end, reads inside the texture.
            const I at = V::AddI(V::template Shl<9>(iv), iu);
            I texels[4] = {V::Gather(texture, at), V::Gather(texture, V::AddI(at, V::SetI(1))),
                           V::Gather(texture, V::AddI(at, V::SetI(MapSize))),
                           V::Gather(texture, V::AddI(at, V::SetI(MapSize + 1)))};
            I out[3];
            #pragma GCC unroll 4
            for (int i = 0; i < 3; ++i) {
                F c[4];
                #pragma GCC unroll 4
                for (int j = 0; j < 4; ++j) {
                    c[j] = V::ToFloat(V::AndI(texels[j], byte));
                    texels[j] = V::template Shr<8>(texels[j]);
                }
                const F f = V::Add(V::Add(V::Mul(w00, c[0]), V::Mul(w10, c[1])),
                                   V::Add(V::Mul(w01, c[2]), V::Mul(w11, c[3])));
                // The division by 256 is a shift, so full white comes out as 254.
                out[i] = V::MinI(V::MaxI(V::template Sar<8>(V::Round(V::Mul(b, f))), low), high);
            }
            I colour;
            PackLanes<V>(out, colour);
            V::StoreI(image, V::SelectI(nearer, V::LoadI(image), colour));
        }, [] {});
    }
    void Finish() {}  // nothing held back
};

struct ScalarTextured {
    const uint32_t* texture;
    const float* light;
    explicit ScalarTextured(const RasterContext& c)
        : texture(c.maps->TextureImage.data()), light(c.maps->LightTable[0].direction) {}

    void Span(const TexturedRamp& r, uint32_t* imageRow, float* depthRow) const {
        for (int x = r.start; x < r.end; ++x) {
            const float k = static_cast<float>(x - r.xa);
            const float z = r.base[6] + k * r.step[6];
            float stored;
            std::memcpy(&stored, depthRow + x, sizeof stored);
            if (!(z < stored)) continue;
            std::memcpy(depthRow + x, &z, sizeof z);
            float n[3];
            for (int i = 0; i < 3; ++i) n[i] = r.base[i] + k * r.step[i];
            const float s = RsqrtLane(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& c : n) c *= s;
            const float d = light[0] * n[0] + light[1] * n[1] + light[2] * n[2];
            const float b = 255.0f * d * d;
            const float u = MaxLane(MinLane(r.base[4] + k * r.step[4], LastBlock), 0.0f);
            const float v = MaxLane(MinLane(r.base[5] + k * r.step[5], LastBlock), 0.0f);
            const int32_t iu = TruncLane(u), iv = TruncLane(v);
            const float fu = u - static_cast<float>(iu), fv = v - static_cast<float>(iv);
            const float w00 = (1.0f - fu) * (1.0f - fv), w10 = fu * (1.0f - fv), w01 = (1.0f - fu) * fv;
            const float w11 = fu * fv;
            const uint32_t* t = texture + iv * MapSize + iu;
            int32_t out[3];
            for (int i = 0; i < 3; ++i) {
                auto c = [&](uint32_t texel) { return static_cast<float>((texel >> (8 * i)) & 0xFF); };
                const float f = (w00 * c(t[0]) + w10 * c(t[1])) + (w01 * c(t[MapSize]) + w11 * c(t[MapSize + 1]));
                out[i] = std::clamp(RoundLane(b * f) >> 8, 0, 255);
            }
            imageRow[x] = PackPixel(out[0], out[1], out[2]);
        }
    }
    void Finish() {}
};

struct TexturedFamily {
    static constexpr int K = 2;
    using Scalar = ScalarTextured;
    template <class V>
    using Vector = VectorTextured<V>;
    static void Load(const VertexSetup& s, __m128* v) {
        v[0] = LoadVec4(s.normal);
        // u and v are read as unsigned 16-bit values.
        v[1] = _mm_setr_ps(static_cast<float>(static_cast<uint16_t>(s.tex.u)),
                           static_cast<float>(static_cast<uint16_t>(s.tex.v)), s.floatDepth, 0.0f);
    }
    template <class Kernel>
    static void Fill(const TexturedRamp& r, const RasterContext& c, size_t row, const Kernel& kernel) {
        kernel.Span(r, c.image + row, FloatDepth(c) + row);
    }
};

}  // namespace

void TexturedPhongSpan(int y, int xa, const Vec4& na, const Vec4& uvza, int xb, const Vec4& nb, const Vec4& uvzb,
                       const RasterContext& c, SimdLevel level) {
    const __m128 a[2] = {LoadVec4(na), LoadVec4(uvza)}, b[2] = {LoadVec4(nb), LoadVec4(uvzb)};
    FloatSpanAt<TexturedFamily>(y, a, xa, b, xb, c, level);
}

void TexturedPhongTriangleAt(const TriangleSetup& t, const RasterContext& c, SimdLevel level) {
    FloatTriangleAt<TexturedFamily>(t, c, level);
}

void TexturedPhongTriangle(const TriangleSetup& t, const RasterContext& c) {
    TexturedPhongTriangleAt(t, c, BestSimdLevel());
}
