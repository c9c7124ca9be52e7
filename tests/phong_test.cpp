#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/phong_scene.h"

namespace {

const Vec4 Facing = {0.0f, 0.0f, -1.0f, 0.0f};

// A right triangle with its right angle at (10, 10), constant depth and normal.
TriangleSetup Corner3(float z, Vec4 n, int size = 20) {
    return MakeSetup({{10, 10, z, n}, {10 + size, 10, z, n}, {10, 10 + size, z, n}});
}

int DrawnPixels(const PhongScene& s) {
    int count = 0;
    for (uint32_t p : s.image) count += p != 0;
    return count;
}

TEST(PhongShading, FacingNormalIsLitByTheBrightestLightPerChannel) {
    // (0, 0, -1): lights 0 and 1 clamp blue and green at 255; red comes
    // from light 2, 0.8165 * 80 + 0.8165^8 * 255, about 116. The length of
    // the normal does not matter.
    for (SpanPath level : RunnablePaths()) {
        for (float length : {1.0f, 3.0f}) {
            PhongScene s;
            PhongTriangleAt(Corner3(10.0f, {0.0f, 0.0f, -length, 0.0f}), s.Context(), level);
            SCOPED_TRACE(LevelName(level));
            uint32_t p = s.Pixel(12, 12);
            EXPECT_EQ(Channel(p, 0), 255);
            EXPECT_EQ(Channel(p, 1), 255);
            EXPECT_NEAR(Channel(p, 2), 116, 1);
            EXPECT_EQ(Channel(p, 3), 0);
        }
    }
}

TEST(PhongShading, UnclampedHighlightOfALightBehindStillCounts) {
    // Normal (0, 0, 1): every light is behind, d < 0. The diffuse terms
    // would drop out, but light 0's d^8 = 1 highlight gives blue 255 - 50,
    // green 255 - 49; red is light 1's 0.8165^8 * 255 - 0.8165 * 17. The
    // eighth power magnifies the two estimates' error to up to two levels.
    PhongScene s;
    PhongTriangleAt(Corner3(10.0f, {0.0f, 0.0f, 1.0f, 0.0f}), s.Context(), SpanPath::Scalar);
    uint32_t p = s.Pixel(12, 12);
    EXPECT_NEAR(Channel(p, 0), 205, 2);
    EXPECT_NEAR(Channel(p, 1), 206, 2);
    EXPECT_NEAR(Channel(p, 2), 37, 2);
}

TEST(PhongTriangle, SpanAndRowRules) {
    for (SpanPath level : RunnablePaths()) {
        SCOPED_TRACE(LevelName(level));
        {
            // Rows 10..29 are drawn, each from column 10 up to its right edge.
            PhongScene s;
            PhongTriangleAt(Corner3(10.0f, Facing), s.Context(), level);
            EXPECT_NE(s.Pixel(10, 10), 0u);
            EXPECT_NE(s.Pixel(29, 10), 0u);
            EXPECT_EQ(s.Pixel(30, 10), 0u) << "right end column";
            EXPECT_NE(s.Pixel(10, 29), 0u);
            for (int x = 0; x < s.width; ++x) EXPECT_EQ(s.Pixel(x, 30), 0u) << "bottom row, column " << x;
            EXPECT_EQ(s.Pixel(9, 15), 0u);
            EXPECT_FLOAT_EQ(s.Depth(12, 12), 10.0f);
        }
        {
            // All three corners in one row.
            PhongScene s;
            PhongTriangleAt(MakeSetup({{5, 7, 1, Facing}, {40, 7, 1, Facing}, {20, 7, 1, Facing}}), s.Context(), level);
            EXPECT_EQ(DrawnPixels(s), 0);
        }
        {
            // One pixel wide: below the top row both edges fall in column 10.
            PhongScene s;
            PhongTriangleAt(MakeSetup({{10, 10, 1, Facing}, {11, 10, 1, Facing}, {10, 20, 1, Facing}}), s.Context(),
                            level);
            EXPECT_EQ(DrawnPixels(s), 1);
            EXPECT_NE(s.Pixel(10, 10), 0u);
        }
    }
}

TEST(PhongTriangle, DepthTestIsStrictlyNearer) {
    struct Case {
        float stored;
        bool drawn;
    } cases[] = {{10.0f, false}, {10.5f, true}, {9.5f, false}, {NAN, false}};
    for (SpanPath level : RunnablePaths()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << LevelName(level) << " stored " << c.stored);
            PhongScene s;
            s.FillDepth(c.stored);
            PhongTriangleAt(Corner3(10.0f, Facing), s.Context(), level);
            EXPECT_EQ(DrawnPixels(s) > 0, c.drawn);
            if (c.drawn) {
                EXPECT_FLOAT_EQ(s.Depth(12, 12), 10.0f);
            } else {
                EXPECT_EQ(DrawnPixels(s), 0);
                EXPECT_TRUE(std::isnan(c.stored) || s.Depth(12, 12) == c.stored);
            }
        }
    }
}

TEST(PhongTriangle, InterpolatesDepthAlongEdgesAndSpans) {
    // Depth 0 at the top, 20 at the bottom-left corner, 40 at the right.
    PhongScene s;
    PhongTriangleAt(MakeSetup({{10, 10, 0, Facing}, {30, 10, 40, Facing}, {10, 30, 20, Facing}}), s.Context(),
                    SpanPath::Scalar);
    EXPECT_FLOAT_EQ(s.Depth(10, 10), 0.0f);
    EXPECT_FLOAT_EQ(s.Depth(10, 20), 10.0f);
    EXPECT_FLOAT_EQ(s.Depth(15, 10), 10.0f);
    EXPECT_NEAR(s.Depth(15, 20), 20.0f, 1e-4);
}

TEST(PhongTriangle, WritesOnlyInsideItsBandAndDrawsTrianglesCrossingIt) {
    // The triangle covers the band, but none of its corners lies in the
    // band's rows or columns: the band still draws its share.
    const ScreenBand band = {20, 30, 24, 40};
    for (SpanPath level : RunnablePaths()) {
        SCOPED_TRACE(LevelName(level));
        PhongScene whole, banded;
        TriangleSetup t = MakeSetup({{-50, -40, 5, Facing}, {200, 0, 5, Facing}, {0, 150, 5, Facing}});
        PhongTriangleAt(t, whole.Context(), level);
        PhongTriangleAt(t, banded.Context(band), level);
        for (int y = 0; y < whole.height; ++y) {
            for (int x = 0; x < whole.width; ++x) {
                bool inside = y >= band.ymin && y < band.ymax && x >= band.xmin && x < band.xmax;
                ASSERT_EQ(banded.Pixel(x, y), inside ? whole.Pixel(x, y) : 0u) << x << ", " << y;
                ASSERT_EQ(banded.depth[y * whole.width + x], inside ? whole.depth[y * whole.width + x] : FloatDepthClear);
            }
        }
        EXPECT_NE(banded.Pixel(30, 25), 0u);
    }
}

TEST(PhongSpan, EntersAClippedSpanAtTheBandsFirstColumn) {
    // A span from column 0 to 20 with depth 0..20 and the normal turning;
    // cut at column 7, the pixels right of the cut are those of the whole span.
    const Vec4 na = {-0.6f, 0.0f, -0.8f, 0.0f}, nb = {0.6f, 0.2f, -0.8f, 0.0f};
    for (SpanPath level : RunnablePaths()) {
        SCOPED_TRACE(LevelName(level));
        PhongScene whole, cut;
        PhongSpan(3, 20, nb, 20.0f, 0, na, 0.0f, whole.Context(), level);
        PhongSpan(3, 20, nb, 20.0f, 0, na, 0.0f, cut.Context({0, 48, 7, 64}), level);
        for (int x = 0; x < 7; ++x) EXPECT_EQ(cut.Pixel(x, 3), 0u);
        for (int x = 7; x < 20; ++x) {
            EXPECT_EQ(cut.Pixel(x, 3), whole.Pixel(x, 3)) << x;
            EXPECT_FLOAT_EQ(cut.Depth(x, 3), static_cast<float>(x));
        }
        EXPECT_EQ(whole.Pixel(20, 3), 0u);
        EXPECT_NE(whole.Pixel(0, 3), 0u);
    }
}

}  // namespace
