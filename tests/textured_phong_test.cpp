#include <gtest/gtest.h>

#include "tests/support/phong_scene.h"

namespace {

const Vec4 Facing = {0.0f, 0.0f, -1.0f, 0.0f};

uint32_t Texel(int b, int g, int r) { return PackPixel(b, g, r); }

// Every corner at one texture coordinate, so every pixel samples one texel
// with no fraction.
TriangleSetup AtTexel(int u, int v, Vec4 n) {
    return MakeSetup({{10, 10, 5, n, static_cast<int16_t>(u), static_cast<int16_t>(v)},
                      {30, 10, 5, n, static_cast<int16_t>(u), static_cast<int16_t>(v)},
                      {10, 30, 5, n, static_cast<int16_t>(u), static_cast<int16_t>(v)}});
}

void FillTexture(PhongScene& s, uint32_t texel) { std::fill(s.maps.TextureImage.begin(), s.maps.TextureImage.end(), texel); }

TEST(TexturedPhong, BrightnessIsTheSquaredCosineToLightZero) {
    // Over a white texture: head-on light gives 254 (255 * 255 >> 8), from
    // behind just as much, at right angles black.
    struct Case {
        Vec4 normal;
        int expected;
    } cases[] = {{Facing, 254}, {{0.0f, 0.0f, 1.0f, 0.0f}, 254}, {{1.0f, 0.0f, 0.0f, 0.0f}, 0}};
    for (SpanPath level : RunnablePaths()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << LevelName(level) << " normal z " << c.normal.z);
            PhongScene s;
            FillTexture(s, Texel(255, 255, 255));
            TexturedPhongTriangleAt(AtTexel(100, 200, c.normal), s.Context(), level);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(Channel(s.Pixel(12, 12), i), c.expected, 1);
        }
    }
    // Front and back are exactly alike.
    PhongScene front, back;
    FillTexture(front, Texel(200, 120, 40));
    FillTexture(back, Texel(200, 120, 40));
    TexturedPhongTriangleAt(AtTexel(3, 4, Facing), front.Context(), SpanPath::Scalar);
    TexturedPhongTriangleAt(AtTexel(3, 4, {0.0f, 0.0f, 1.0f, 0.0f}), back.Context(), SpanPath::Scalar);
    EXPECT_EQ(front.image, back.image);
}

TEST(TexturedPhong, FollowsTheLightOfTheLightTable) {
    // Light 0 turned to +x: the facing surface goes dark, one facing +x lights up.
    for (Vec4 n : {Facing, Vec4{1.0f, 0.0f, 0.0f, 0.0f}}) {
        PhongScene s;
        FillTexture(s, Texel(255, 255, 255));
        s.maps.LightTable[0].direction[0] = 1.0f;
        s.maps.LightTable[0].direction[2] = 0.0f;
        TexturedPhongTriangleAt(AtTexel(0, 0, n), s.Context(), SpanPath::Scalar);
        EXPECT_NEAR(Channel(s.Pixel(12, 12), 1), n.x == 0.0f ? 0 : 254, 1);
    }
}

TEST(TexturedPhong, CoordinatesPastTheLastBlockSampleItsFirstTexel) {
    // u, v of 511 or 512 are read at 510 with no fraction: columns and rows
    // 511 get no weight.
    for (SpanPath level : RunnablePaths()) {
        SCOPED_TRACE(LevelName(level));
        PhongScene edge, exact;
        for (PhongScene* s : {&edge, &exact}) {
            FillTexture(*s, Texel(255, 255, 255));
            s->maps.TextureImage[510 * MapSize + 510] = Texel(10, 100, 200);
        }
        TexturedPhongTriangleAt(MakeSetup({{10, 10, 5, Facing, 511, 512}, {30, 10, 5, Facing, 512, 510},
                                           {10, 30, 5, Facing, 510, 511}}),
                                edge.Context(), level);
        TexturedPhongTriangleAt(AtTexel(510, 510, Facing), exact.Context(), level);
        EXPECT_EQ(edge.image, exact.image);
        EXPECT_NEAR(Channel(edge.Pixel(12, 12), 2), 199, 1);
    }
}

TEST(TexturedPhong, FiltersBetweenTheFourNeighbours) {
    // One span over four pixels with u and v both stepping by one half:
    // u, v = (100, 50), (100.5, 50.5), (101, 51), (101.5, 51.5). Blue
    // varies by column, green by row, red is a single bright texel.
    const int column[3] = {0, 200, 100}, row[3] = {40, 240, 0};
    for (SpanPath level : RunnablePaths()) {
        SCOPED_TRACE(LevelName(level));
        PhongScene s;
        for (int v = 50; v <= 52; ++v)
            for (int u = 100; u <= 102; ++u)
                s.maps.TextureImage[v * MapSize + u] =
                    Texel(column[u - 100], row[v - 50], u == 101 && v == 51 ? 255 : 0);
        TexturedPhongSpan(5, 0, Facing, {100, 50, 1, 0}, 4, Facing, {102, 52, 1, 0}, s.Context(), level);
        const double blue[4] = {0, 100, 200, 150}, green[4] = {40, 140, 240, 120}, red[4] = {0, 63.75, 255, 63.75};
        for (int x = 0; x < 4; ++x) {
            uint32_t p = s.Pixel(x, 5);
            // Scaled by about 255 / 256, the last level depending on the estimates.
            EXPECT_NEAR(Channel(p, 0), blue[x] * 255 / 256, 1.2) << x;
            EXPECT_NEAR(Channel(p, 1), green[x] * 255 / 256, 1.2) << x;
            EXPECT_NEAR(Channel(p, 2), red[x] * 255 / 256, 1.2) << x;
        }
        EXPECT_EQ(s.Pixel(4, 5), 0u);
    }
}

}  // namespace
