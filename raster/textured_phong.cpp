// Bilinear-filtered texture scaled by the squared cosine to light 0,
// float depth test first.

#include <cstring>

#include "maps/maps.h"
#include "raster/float_kernels.h"

namespace {

// Ramp vectors: 0 the normal, 1 (u, v, depth).
using TexturedRamp = SpanRamp<2>;

// Highest coordinate at which a 2 by 2 texel block may start: its second column and row are then
// at most 511.
constexpr float LastBlock = 510.0f;

struct ScalarTextured {
    const uint32_t* texture;
    const float* light;
    explicit ScalarTextured(const RasterContext& c)
        : texture(SurfaceTexture(c)), light(c.maps->LightTable[0].direction) {}

    void Span(const TexturedRamp& r, uint32_t* imageRow, float* depthRow) const {
        for (int x = r.start; x < r.end; ++x) {
            // Counted from xa, not start, so a span that begins later keeps the values its pixels
            // have in the full ramp.
            const float k = static_cast<float>(x - r.xa);
            // The ramp is flat, four floats per vector, so index 6 is the depth in vector 1; 4 and
            // 5 are u and v.
            const float z = r.base[6] + k * r.step[6];
            float stored;
            std::memcpy(&stored, depthRow + x, sizeof stored);
            // Equal depth keeps the pixel already drawn, and the negated test also rejects a NaN
            // depth.
            if (!(z < stored)) continue;
            std::memcpy(depthRow + x, &z, sizeof z);
            float n[3];
            for (int i = 0; i < 3; ++i) n[i] = r.base[i] + k * r.step[i];
            const float s = RsqrtLane(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& c : n) c *= s;
            const float d = light[0] * n[0] + light[1] * n[1] + light[2] * n[2];
            // Squaring drops the sign, so d = 0.5 and d = -0.5 both give 63.75.
            const float b = 255.0f * d * d;
            // The order of the two limits matters for NaN: MinLane returns its second operand,
            // LastBlock, so the truncation below still yields a valid texel index.
            const float u = MaxLane(MinLane(r.base[4] + k * r.step[4], LastBlock), 0.0f);
            const float v = MaxLane(MinLane(r.base[5] + k * r.step[5], LastBlock), 0.0f);
            const int32_t iu = TruncLane(u), iv = TruncLane(v);
            const float fu = u - static_cast<float>(iu), fv = v - static_cast<float>(iv);
            // The four weights sum to 1 up to rounding. At the LastBlock limit the fraction is 0,
            // so the far column or row counts for nothing.
            const float w00 = (1.0f - fu) * (1.0f - fv), w10 = fu * (1.0f - fv), w01 = (1.0f - fu) * fv;
            const float w11 = fu * fv;
            const uint32_t* t = texture + iv * MapSize + iu;
            int32_t out[3];
            for (int i = 0; i < 3; ++i) {
                auto c = [&](uint32_t texel) { return static_cast<float>((texel >> (8 * i)) & 0xFF); };
                // Keep this grouping of the sums: another could round differently, and every path
                // must draw the same pixels.
                const float f = (w00 * c(t[0]) + w10 * c(t[1])) + (w01 * c(t[MapSize]) + w11 * c(t[MapSize + 1]));
                // Rounded first, then divided by 256: b = 63.75 and a texel channel of 200 give
                // 12750, stored as 49. The clamp covers a light factor slightly above 255, which
                // the approximate reciprocal root can cause.
                out[i] = std::clamp(RoundLane(b * f) >> 8, 0, 255);
            }
            imageRow[x] = PackPixel(out[0], out[1], out[2]);
        }
    }
    // Nothing is left to flush, as Span writes each pixel at once.
    void Finish() {}
};

struct TexturedFamily {
    static constexpr int K = 2;
    using Scalar = ScalarTextured;
    using Narrow = narrow::VectorTextured<Lanes4>;
    using Wide = wide::VectorTextured<Lanes8>;
    // A coordinate of -1 therefore enters the ramp as 65535 and is held to LastBlock, not to 0.
    static void Load(const VertexSetup& s, __m128* v) {
        v[0] = LoadVec4(s.normal);
        // u and v are read as unsigned 16-bit values.
        v[1] = _mm_setr_ps(static_cast<float>(static_cast<uint16_t>(s.tex.u)),
                           static_cast<float>(static_cast<uint16_t>(s.tex.v)), s.floatDepth, 0.0f);
    }
    template <class Kernel>
    static void Fill(const TexturedRamp& r, const RasterContext& c, int y, Kernel& kernel) {
        const size_t row = static_cast<size_t>(y) * c.width;
        kernel.Span(r, c.image + row, FloatDepth(c) + row);
    }
};

}  // namespace

void TexturedPhongSpan(int y, int xa, const Vec4& na, const Vec4& uvza, int xb, const Vec4& nb, const Vec4& uvzb,
                       const RasterContext& c, SpanPath path) {
    // The ends must already have Load's layout: the normal in one vector, then u, v and depth in
    // the other.
    const __m128 a[2] = {LoadVec4(na), LoadVec4(uvza)}, b[2] = {LoadVec4(nb), LoadVec4(uvzb)};
    FloatSpanAt<TexturedFamily>(y, a, xa, b, xb, c, path);
}

void TexturedPhongTrianglesAt(const CornerRefs* t, size_t count, const RasterContext& c, SpanPath path) {
    FloatTrianglesAt<TexturedFamily>(t, count, c, path);
}

void TexturedPhongTriangles(const CornerRefs* t, size_t count, const RasterContext& c) {
    TexturedPhongTrianglesAt(t, count, c, SpanPath::Best);
}
