// Glass: each face's light is added to the view with saturation, no depth.
// Saturating additions of non-negative values commute, so the face order
// and the bands do not change the picture.

#include "maps/maps.h"
#include "raster/float_kernels.h"

namespace {

// Ramp vector 0: the normal.
using GlassRamp = SpanRamp<1>;

// Adds four byte channels separately, the top one included. Each sum is formed in 32 bits and
// clamped before shifting back, so no carry reaches the next channel: 0xF0 + 0x20 = 0x110 is
// stored as 0xFF.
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
            // Counted from xa, where the ramp's base applies, not from start: a span cut on the
            // left keeps the normals of the uncut one. With xa = -3, column 0 takes base + 3
            // steps.
            const float k = static_cast<float>(x - r.xa);
            float n[3];
            for (int i = 0; i < 3; ++i) n[i] = r.base[i] + k * r.step[i];
            const float s = RsqrtLane(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Negative components become 0 only after scaling, so (0.6, -0.8, 0) enters the light
            // as (0.6, 0, 0), no longer unit length.
            for (float& c : n) c = MaxLane(c * s, 0.0f);
            imageRow[x] = AddSaturated(imageRow[x], ScalarPixelLight<true>(lights, n));
        }
    }
    // Nothing is pending here: Span stores every pixel before returning.
    void Finish() {}
};

struct GlassFamily {
    // Must match GlassRamp's vector count, the entries Load fills and the end arrays in GlassSpan.
    static constexpr int K = 1;
    using Scalar = ScalarGlass;
    using Narrow = narrow::VectorGlass<Lanes4>;
    using Wide = wide::VectorGlass<Lanes8>;
    static void Load(const VertexSetup& s, __m128* v) { v[0] = LoadVec4(s.normal); }
    template <class Kernel>
    static void Fill(const GlassRamp& r, const RasterContext& c, int y, Kernel& kernel) {
        // Passes the row's column 0, because Span indexes by absolute column.
        kernel.Span(r, c.image + static_cast<size_t>(y) * c.width);
    }
};

}  // namespace

void GlassSpan(int y, int xa, const Vec4& na, int xb, const Vec4& nb, const RasterContext& c, SpanPath path) {
    const __m128 a[1] = {LoadVec4(na)}, b[1] = {LoadVec4(nb)};
    FloatSpanAt<GlassFamily>(y, a, xa, b, xb, c, path);
}

void GlassTrianglesAt(const CornerRefs* t, size_t count, const RasterContext& c, SpanPath path) {
    FloatTrianglesAt<GlassFamily>(t, count, c, path);
}

void GlassTriangles(const CornerRefs* t, size_t count, const RasterContext& c) {
    GlassTrianglesAt(t, count, c, SpanPath::Best);
}
