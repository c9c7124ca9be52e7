// The Gouraud-and-texture (mode 6) and double-texture (mode 7) triangles.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "maps/maps.h"
#include "raster/textured_spans.h"
#include "tests/support/canvas.h"

namespace {

uint32_t TexelAt(uint32_t index) { return (index * 0x9E3779B1u) & 0x00FFFFFF; }

// The canvas with maps of its own; the texture holds a distinct value per
// texel so a wrong index shows as a wrong colour.
struct TexturedCanvas : Canvas {
    std::unique_ptr<Maps> maps = std::make_unique<Maps>();
    TexturedCanvas(int w, int h) : Canvas(w, h) {
        for (uint32_t i = 0; i < MapTexels; ++i) maps->TextureImage[i] = TexelAt(i);
        std::fill(maps->EnvironmentMap.begin(), maps->EnvironmentMap.end(), 0xFFFFFFFFu);
    }
    RasterContext Context() { return Canvas::Context(maps.get()); }
};

struct Corner {
    int16_t x, y, z;
    uint16_t colour;  // the same on blue, green and red
    MapCoord tex;
};

TriangleSetup Triangle(const Corner (&c)[3]) {
    TriangleSetup t{};
    for (int i = 0; i < 3; ++i) {
        VertexSetup& v = t.v[i];
        v.point = PackPoint(c[i].x, c[i].y);
        v.depthWord = c[i].z;
        v.colour[0] = v.colour[1] = v.colour[2] = c[i].colour;
        v.colour[3] = static_cast<uint16_t>(c[i].z);
        v.tex = c[i].tex;
        v.env = c[i].tex;  // mode 7 walks both maps along the same path here
    }
    return t;
}

// (channel * 255) >> 8 on each of blue, green, red.
uint32_t UnderWhite(uint32_t texel) {
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) out |= ((((texel >> (8 * k)) & 0xFF) * 255) >> 8) << (8 * k);
    return out;
}

struct ModeCase {
    const char* name;
    void (*draw)(const TriangleSetup&, const RasterContext&);
    int depthScale;
    uint32_t fourthByte;  // what mode 7 writes there; mode 6 leaves it insignificant
};
const ModeCase Modes[] = {
    {"gouraud texture", GouraudTextureTriangle, 128, 0},
    {"double texture", DoubleTextureTriangle, 256, 0xFF000000u},
};

// The texel a pixel shows, with white light (mode 6) or a white environment (mode 7).
uint32_t Shown(const ModeCase& m, uint32_t texel) { return UnderWhite(texel) | m.fourthByte; }
uint32_t Significant(const ModeCase& m, uint32_t pixel) { return m.fourthByte ? pixel : pixel & 0x00FFFFFF; }

TEST(TexturedTriangle, CoversRowsTopToBottomMinusOneAndSpansLeftToRightMinusOne) {
    for (const ModeCase& m : Modes) {
        SCOPED_TRACE(m.name);
        TexturedCanvas canvas(12, 12);
        // Flat top: row y spans columns 0 .. 7 - y; row 8 is the bottom, not drawn.
        m.draw(Triangle({{0, 0, 40, 255, {0, 0}}, {8, 0, 40, 255, {0, 0}}, {0, 8, 40, 255, {0, 0}}}),
               canvas.Context());
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                ASSERT_EQ(canvas.Drawn(x, y), y < 8 && x < 8 - y) << "x " << x << " y " << y;
                if (canvas.Drawn(x, y)) {
                    EXPECT_EQ(canvas.Depth(x, y), 40 * m.depthScale);
                }
            }
    }
}

TEST(TexturedTriangle, EqualDepthDoesNotOverwriteNearerDoes) {
    for (const ModeCase& m : Modes) {
        SCOPED_TRACE(m.name);
        for (int32_t margin : {0, 1}) {
            TexturedCanvas canvas(12, 12);
            std::fill(canvas.depth.begin(), canvas.depth.end(), static_cast<uint32_t>(-7 * m.depthScale + margin));
            m.draw(Triangle({{0, 0, -7, 255, {5, 5}}, {8, 0, -7, 255, {5, 5}}, {0, 8, -7, 255, {5, 5}}}),
                   canvas.Context());
            EXPECT_EQ(canvas.Pixel(2, 2) != 0, margin != 0);
            EXPECT_EQ(canvas.Depth(2, 2), -7 * m.depthScale);
        }
    }
}

TEST(TexturedTriangle, SpanCutAtViewEdgesWithValuesAdvanced) {
    for (const ModeCase& m : Modes) {
        SCOPED_TRACE(m.name);
        TexturedCanvas canvas(10, 10);
        // Every row runs u and depth one unit per column from column -4, so
        // column c must show u = c + 4 and depth (c + 4) x scale.
        m.draw(Triangle({{-4, 0, 0, 255, {0, 0}}, {12, 0, 16, 255, {16, 0}}, {-4, 8, 0, 255, {0, 0}}}),
               canvas.Context());
        for (int y = 0; y < 8; ++y) {
            int right = std::min(9, 11 - 2 * y);  // the short edge moves two columns a row
            for (int x = 0; x < 10; ++x) {
                SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
                ASSERT_EQ(canvas.Drawn(x, y), x <= right);
                if (x > right) continue;
                EXPECT_EQ(Significant(m, canvas.Pixel(x, y)), Shown(m, TexelAt(x + 4)));
                EXPECT_EQ(canvas.Depth(x, y), (x + 4) * m.depthScale);
            }
        }
    }
}

TEST(TexturedTriangle, CoordinatesRunIntoNextRowAndWrapAtTheLastTexel) {
    struct Case {
        const char* name;
        MapCoord left, right;              // u, v at the span's two ends
        std::vector<uint32_t> texels;      // indices read by columns 0, 1, 2, 3
    } cases[] = {
        {"512 is the next row's first texel", {512, 3}, {512, 3}, {4 * 512, 4 * 512, 4 * 512, 4 * 512}},
        {"past the last texel", {510, 511}, {514, 511}, {262142, 262143, 0, 1}},
    };
    for (const ModeCase& m : Modes)
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << m.name << ": " << k.name);
            TexturedCanvas canvas(8, 8);
            m.draw(Triangle({{0, 0, 0, 255, k.left}, {4, 0, 0, 255, k.right}, {0, 4, 0, 255, k.left}}),
                   canvas.Context());
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(Significant(m, canvas.Pixel(x, 0)), Shown(m, TexelAt(k.texels[x]))) << x;
        }
}

TEST(GouraudTexture, TexelScaledByTruncatedLight) {
    TexturedCanvas canvas(12, 4);
    std::fill(canvas.maps->TextureImage.begin(), canvas.maps->TextureImage.end(), 0x00FFFFFFu);
    // Blue runs 0 -> 255 over 8 columns: 65280 / 8 = 8160 a column, so the
    // light is 0, 31, 63, 95, ... and white texels show one level less.
    TriangleSetup t = Triangle({{0, 0, 0, 0, {0, 0}}, {8, 0, 0, 255, {0, 0}}, {0, 2, 0, 0, {0, 0}}});
    // Green is 255 and red 0 at every vertex: white under 255 is 254, under 0 is 0.
    for (VertexSetup& v : t.v) {
        v.colour[1] = 255;
        v.colour[2] = 0;
    }
    GouraudTextureTriangle(t, canvas.Context());
    const uint32_t blue[8] = {0, 30, 62, 94, 126, 158, 190, 222};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.Pixel(x, 0) & 0x00FFFFFF, blue[x] | (254u << 8)) << x;
}

TEST(DoubleTexture, ChannelProductsWithOpaqueFourthByte) {
    struct Case {
        uint32_t texture, environment, pixel;
    } cases[] = {
        {0x00FFFFFF, 0xFFFFFFFF, 0xFFFEFEFE},  // white environment: 255/256 of the texel
        {0x0012A07F, 0xFFFFFFFF, 0xFF119F7E},
        {0x00000000, 0xFFFFFFFF, 0xFF000000},  // black texture stays black, but opaque
        {0x00FFC80A, 0x0003FF80, 0xFF02C705},  // (red 255 * 3, green 200 * 255, blue 10 * 128) >> 8
    };
    for (const Case& k : cases) {
        TexturedCanvas canvas(6, 6);
        canvas.maps->TextureImage[7 * 512 + 9] = k.texture;
        canvas.maps->EnvironmentMap[300 * 512 + 200] = k.environment;
        TriangleSetup t = Triangle({{0, 0, 0, 0, {9, 7}}, {4, 0, 0, 0, {9, 7}}, {0, 4, 0, 0, {9, 7}}});
        for (VertexSetup& v : t.v) v.env = {200, 300};
        DoubleTextureTriangle(t, canvas.Context());
        EXPECT_EQ(canvas.Pixel(1, 1), k.pixel) << std::hex << k.texture << " " << k.environment;
    }
}

// The vector paths must give the plain path's pixels: random spans of all
// lengths, cut at both view edges, over a depth buffer that half hides them.
template <int K, int DepthIndex>
void CompareSpanPaths(void (*span)(SpanPath, int, SpanEnd<K>, SpanEnd<K>, const RasterContext&),
                      const int32_t (&range)[K]) {
    std::mt19937 random(7);
    TexturedCanvas canvas(61, 3);
    for (uint32_t i = 0; i < MapTexels; ++i) canvas.maps->EnvironmentMap[i] = random();
    auto value = [&](int k) { return static_cast<int32_t>(random() % static_cast<uint32_t>(range[k])); };
    for (int trial = 0; trial < 400; ++trial) {
        SpanEnd<K> a, b;
        a.x = static_cast<int32_t>(random() % 90) - 15;
        b.x = static_cast<int32_t>(random() % 90) - 15;
        for (int k = 0; k < K; ++k) a.value[k] = value(k), b.value[k] = value(k);
        if (trial % 2) b.x = a.x + static_cast<int32_t>(random() % 13) - 6;  // the short spans of fine meshes
        std::vector<uint32_t> depth(canvas.depth.size()), image(canvas.image.size());
        for (uint32_t& d : depth) d = static_cast<uint32_t>(value(DepthIndex));
        for (uint32_t& p : image) p = random();

        canvas.depth = depth;
        canvas.image = image;
        span(SpanPath::Scalar, 1, a, b, canvas.Context());
        const std::vector<uint32_t> plainImage = canvas.image, plainDepth = canvas.depth;
        for (SpanPath path : RunnablePaths()) {
            canvas.depth = depth;
            canvas.image = image;
            span(path, 1, a, b, canvas.Context());
            ASSERT_EQ(canvas.image, plainImage) << "trial " << trial << " path " << static_cast<int>(path);
            ASSERT_EQ(canvas.depth, plainDepth) << "trial " << trial << " path " << static_cast<int>(path);
        }
    }
}

TEST(TexturedSpan, VectorPathsMatchThePlainPath) {
    const int32_t gouraud[GtCount] = {256 * 255 + 1, 256 * 255 + 1, 256 * 255 + 1, 4000, 700 * 256, 700 * 256};
    CompareSpanPaths<GtCount, GtDepth>(GouraudTextureSpan, gouraud);
    const int32_t dual[DtCount] = {4000, 700 * 256, 700 * 256, 700 * 256, 700 * 256};
    CompareSpanPaths<DtCount, DtDepth>(DoubleTextureSpan, dual);
}

}  // namespace
