// Per-pixel Phong: interpolated normals lit on their own by the three pixel
// lights, brightest light per channel, float depth test first.

#include <cstring>

#include "maps/maps.h"
#include "raster/float_kernels.h"

namespace {

// One ramp vector: the normal, the depth in its unused fourth lane, so a
// row needs one division.
using PhongRamp = SpanRamp<1>;

// One pixel at a time, written from the definition; the vector kernels must
// match it exactly.
struct ScalarPhong {
    const PixelLight* lights;
    ShadeBuffer* deferred;
    explicit ScalarPhong(const RasterContext& c) : lights(c.maps->PixelLightTable.data()), deferred(c.deferred) {}

    // The depth is tested and stored here either way; with a shade buffer the raw normal is kept
    // and the image waits for Resolve.
    void Span(const PhongRamp& r, uint32_t* imageRow, float* depthRow, int y) const {
        // Takes in the whole span before any depth test, so the row's range may include pixels
        // never drawn; Resolve skips those by their depth.
        if (deferred) deferred->Reach(y, r.start, r.end);
        for (int x = r.start; x < r.end; ++x) {
            // Counted from the span's left end, not the clipped start: with xa = -3 and start = 0
            // the first pixel has k = 3.
            const float k = static_cast<float>(x - r.xa);
            const float z = r.base[3] + k * r.step[3];
            float stored;
            std::memcpy(&stored, depthRow + x, sizeof stored);
            // An equal depth fails, so the face drawn first keeps the pixel; a NaN depth fails as
            // well.
            if (!(z < stored)) continue;
            std::memcpy(depthRow + x, &z, sizeof z);
            float n[3];
            for (int i = 0; i < 3; ++i) n[i] = r.base[i] + k * r.step[i];
            if (deferred) {
                for (int i = 0; i < 3; ++i) deferred->Plane(i, y)[x] = n[i];
                continue;
            }
            imageRow[x] = Light(n);
        }
    }

    // Normalizes n in place, so callers pass a local copy. Interpolating between unit normals of
    // different directions shortens them, hence the scaling at each pixel.
    uint32_t Light(float n[3]) const {
        const float s = RsqrtLane(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int i = 0; i < 3; ++i) n[i] *= s;
        return ScalarPixelLight<false>(lights, n);
    }

    void Resolve(const RasterContext& c) const {
        ShadeBuffer& d = *deferred;
        const ScreenBand band = ClampBand(c);
        for (int y = std::max<int>(d.top, band.ymin); y < std::min<int>(d.top + d.rows, band.ymax); ++y) {
            const size_t row = static_cast<size_t>(y) * c.width;
            // A row no span reached still has left at INT16_MAX and right at INT16_MIN, so this
            // loop does not run for it.
            for (int x = std::max<int>(d.left[y - d.top], band.xmin); x < std::min<int>(d.right[y - d.top], band.xmax);
                 ++x) {
                float depth;
                std::memcpy(&depth, c.depth + row + x, sizeof depth);
                // ShadeBuffer::Start does not wipe the planes, so a pixel still at the clear depth
                // may hold a stale normal and must be skipped.
                if (!(depth < d.clear)) continue;
                float n[3] = {d.Plane(0, y)[x], d.Plane(1, y)[x], d.Plane(2, y)[x]};
                c.image[row + x] = Light(n);
            }
        }
    }
    void Finish() {}
};

// The mask 0x30 copies lane 0 of the second operand into lane 3 of the first and zeroes nothing:
// x, y and z stay, and the depth replaces w, where Span reads it as base[3].
__m128 NormalAndDepth(const Vec4& n, float z) { return _mm_insert_ps(LoadVec4(n), _mm_set_ss(z), 0x30); }

struct PhongFamily {
    static constexpr int K = 1;
    using Scalar = ScalarPhong;
    using Narrow = narrow::VectorPhong<Lanes4>;
    using Wide = wide::VectorPhong<Lanes8>;
    static void Load(const VertexSetup& s, __m128* v) { v[0] = NormalAndDepth(s.normal, s.floatDepth); }
    template <class Kernel>
    static void Fill(const PhongRamp& r, const RasterContext& c, int y, Kernel& kernel) {
        const size_t row = static_cast<size_t>(y) * c.width;
        kernel.Span(r, c.image + row, FloatDepth(c) + row, y);
    }
};

}  // namespace

// Packs the ends as Load packs a vertex, so a lone row takes the same ramp and kernels as a
// triangle's row. A row outside the band draws nothing.
void PhongSpan(int y, int xa, const Vec4& na, float za, int xb, const Vec4& nb, float zb, const RasterContext& c,
               SpanPath path) {
    const __m128 a[1] = {NormalAndDepth(na, za)}, b[1] = {NormalAndDepth(nb, zb)};
    FloatSpanAt<PhongFamily>(y, a, xa, b, xb, c, path);
}

// Triangles into a shade buffer: the walk holds the buffer's rows itself,
// and each row goes straight from the edges to the buffer.
template <class Deferred>
static void DeferTriangles(const CornerRefs* t, size_t count, const RasterContext& c) {
    const ScreenBand band = ClampBand(c);
    const Deferred target(*c.deferred);
    float* const depth = FloatDepth(c);
    const size_t width = static_cast<size_t>(c.width);
    auto walk = [&](const CornerRefs& face, auto inside) {
        FloatTriangleRows<PhongFamily>(face, band, [&](int y, int xa, const __m128* va, int xb, const __m128* vb) {
            target.template Row<inside>(y, xa, va[0], xb, vb[0], depth + static_cast<size_t>(y) * width, band.xmin,
                                        band.xmax);
        });
    };
    ForEachFloatFace(t, count, [&](const CornerRefs& face) {
        const int16_t x[3] = {PointColumn(face.v[0]->point), PointColumn(face.v[1]->point),
                              PointColumn(face.v[2]->point)};
        // The W spare columns on the right are part of the test: with W = 8 and xmax = 320, a
        // largest corner column of 312 passes and 313 does not. The answer travels as a type, so
        // Row gets it as a compile-time constant.
        if (std::min({x[0], x[1], x[2]}) >= band.xmin && std::max({x[0], x[1], x[2]}) + Deferred::W <= band.xmax)
            walk(face, std::true_type{});
        else
            walk(face, std::false_type{});
    });
}
__attribute__((flatten)) static void DeferSse(const CornerRefs* t, size_t count, const RasterContext& c) {
    DeferTriangles<narrow::DeferredPhong<Lanes4>>(t, count, c);
}
__attribute__((target("avx2"), flatten)) static void DeferAvx2(const CornerRefs* t, size_t count,
                                                               const RasterContext& c) {
    DeferTriangles<wide::DeferredPhong<Lanes8>>(t, count, c);
}

// The scalar kernel deals with a shade buffer inside Span, so its ordinary triangle loop serves
// both cases; the vector paths switch to their own deferred walk.
void PhongTrianglesAt(const CornerRefs* t, size_t count, const RasterContext& c, SpanPath path) {
    if (!c.deferred) {
        FloatTrianglesAt<PhongFamily>(t, count, c, path);
        return;
    }
    using Draw = void (*)(const CornerRefs*, size_t, const RasterContext&);
    ForPath<Draw>(path, FloatTrianglesScalar<PhongFamily>, DeferSse, DeferAvx2)(t, count, c);
}

void PhongTriangles(const CornerRefs* t, size_t count, const RasterContext& c) {
    PhongTrianglesAt(t, count, c, SpanPath::Best);
}

// Each path's resolve, built as its triangles are.
template <class Kernel>
static void Resolve(const RasterContext& c) {
    Kernel kernel(c);
    KeepInMemory(kernel);
    kernel.Resolve(c);
    // Must come last, since a kernel may still hold groups that only Finish shades.
    kernel.Finish();
}
static void ResolveScalar(const RasterContext& c) { Resolve<PhongFamily::Scalar>(c); }
__attribute__((flatten)) static void ResolveSse(const RasterContext& c) { Resolve<PhongFamily::Narrow>(c); }
__attribute__((target("avx2"), flatten)) static void ResolveAvx2(const RasterContext& c) {
    Resolve<PhongFamily::Wide>(c);
}

// Call it after the band's last face and before the depth is cleared, because the depth tells
// which pixels were drawn. Without a shade buffer they were lit already.
void PhongResolveAt(const RasterContext& c, SpanPath path) {
    if (!c.deferred) return;
    ForPath<void (*)(const RasterContext&)>(path, ResolveScalar, ResolveSse, ResolveAvx2)(c);
}

void PhongResolve(const RasterContext& c) { PhongResolveAt(c, SpanPath::Best); }
