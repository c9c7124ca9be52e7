#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "pipeline/frame_driver.h"
#include "pipeline/passes.h"
#include "raster/shadow.h"

namespace {

constexpr uint32_t Lit = 0xFFC8C8C8;     // grey 200, fourth byte 255
constexpr uint32_t Shaded = 0x00191919;  // 200 - 175 per colour, fourth byte gone

struct ShadowCanvas {
    int width, height;
    std::vector<uint32_t> image;
    std::vector<uint8_t> mask;
    ShadowCanvas(int w, int h) : width(w), height(h), image(w * h, Lit), mask(w * h, 0) {}
    ShadowTarget Target() { return {image.data(), mask.data(), width, height}; }
    uint32_t At(int x, int y) const { return image[y * width + x]; }
};

TEST(ShadowTriangle, CoversTopRowToLastRowBeforeTheBottom) {
    ShadowCanvas c(10, 8);
    // Flat top at row 1, bottom vertex at row 5: rows 1..4, each span ending
    // before the edge from (6, 1) to (2, 5).
    ShadowTriangle(PackPoint(2, 1), PackPoint(6, 1), PackPoint(2, 5), c.Target());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = y >= 1 && y <= 4 && x >= 2 && x < 6 - (y - 1);
            EXPECT_EQ(c.At(x, y), inside ? Shaded : Lit) << x << ", " << y;
            EXPECT_EQ(c.mask[y * 10 + x], inside ? 1 : 0) << x << ", " << y;
        }
    }
}

TEST(ShadowTriangle, OverlapsDarkenOnceAndRowZeroNever) {
    ShadowCanvas c(40, 30);
    // Both reach above the view and overlap in the middle.
    ShadowTriangle(PackPoint(0, -6), PackPoint(30, -6), PackPoint(0, 24), c.Target());
    ShadowTriangle(PackPoint(10, -4), PackPoint(39, -4), PackPoint(25, 29), c.Target());
    int shaded = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint32_t p = c.At(x, y);
            ASSERT_TRUE(p == Lit || p == Shaded) << x << ", " << y << ": " << std::hex << p;
            if (y == 0) {
                EXPECT_EQ(p, Lit) << x;
            }
            shaded += p == Shaded;
        }
    }
    EXPECT_GT(shaded, 500);
    // A pixel in both triangles.
    EXPECT_EQ(c.At(16, 5), Shaded);
    // The second triangle alone shades row 1 at column 35.
    EXPECT_EQ(c.At(35, 1), Shaded);
}

// Two spans on one row, of every width and at every alignment to the groups
// of four, laid over each other: a pixel in both is darkened once, however
// the groups and the single pixels behind them split either span.
TEST(ShadowTriangle, OverlappingSpansDarkenOnceWhateverTheirAlignment) {
    // A flat top with its third corner one row down shades that top row only,
    // from the first corner's column up to the second's.
    auto shadeRow = [](ShadowCanvas& c, int from, int to) {
        ShadowTriangle(PackPoint(from, 1), PackPoint(to, 1), PackPoint(from, 2), c.Target());
    };
    for (int firstAt = 0; firstAt < 8; ++firstAt)
        for (int firstWidth = 1; firstWidth <= 11; ++firstWidth)
            for (int secondAt = 0; secondAt < 8; ++secondAt)
                for (int secondWidth = 1; secondWidth <= 11; ++secondWidth) {
                    ShadowCanvas c(24, 3);
                    shadeRow(c, firstAt, firstAt + firstWidth);
                    shadeRow(c, secondAt, secondAt + secondWidth);
                    for (int x = 0; x < 24; ++x) {
                        const bool inside = (x >= firstAt && x < firstAt + firstWidth) ||
                                            (x >= secondAt && x < secondAt + secondWidth);
                        ASSERT_EQ(c.At(x, 1), inside ? Shaded : Lit)
                            << "column " << x << " of " << firstAt << "+" << firstWidth << " and " << secondAt << "+"
                            << secondWidth;
                    }
                }
}

TEST(ShadowPoint, ProjectsFromTheSpotLightAndSaturates) {
    struct Case {
        Vec3 v;
        float light[4], plane[4];
        int16_t column, row;
    };
    const float third = 1.0f / 1.5f;
    const Case cases[] = {
        {{100, 50, 0}, {0, 0, -1000, 0}, {0, 0, 1, 0}, 259, 170},
        {{0, 0, 0}, {0, 0, -1000, 0}, {0, 0, 1, 0}, 160, 120},
        {{-30, 20, -40}, {-500, -500, -900, 0}, {0.5f * third, 0.5f * third, third, 0}, 123, 122},
        {{30000, 0, 0}, {0, 0, -1000, 0}, {1, 0, 0, 0}, 32767, 120},
    };
    for (const Case& k : cases) {
        const PackedPoint p = ShadowPoint(k.v, k.light, k.plane, 160, 120);
        EXPECT_EQ(PointColumn(p), k.column) << k.v.x << ", " << k.v.y << ", " << k.v.z;
        EXPECT_EQ(PointRow(p), k.row) << k.v.x << ", " << k.v.y << ", " << k.v.z;
    }
}

TEST(MotionBlur, GreyFadesSteadilyToBlackAndRowZeroAtOnce) {
    const int w = 32, h = 200;
    std::vector<uint32_t> image(w * h, 0x1E1E1E1E);
    for (int frame = 1; frame <= 18; ++frame) {
        MotionBlur(image.data(), w, h);
        // Averaging with the already faded pixels above and to the left
        // settles one level lower than with the old ones, so a grey area
        // below the black top row loses two levels a frame.
        const uint8_t level = 2 * frame < 30 ? 30 - 2 * frame : 0;
        // All four bytes alike.
        ASSERT_EQ(image[100 * w + 16], level * 0x01010101u) << frame;
        ASSERT_EQ(image[60 * w + 3], level * 0x01010101u) << frame;
        for (int x = 0; x < w; ++x) ASSERT_EQ(image[x], 0u) << frame;
    }
    // The last two rows are left alone.
    EXPECT_EQ(image[(h - 1) * w + 5], 0x1E1E1E1Eu);
    EXPECT_EQ(image[(h - 2) * w + 5], 0x1E1E1E1Eu);
    EXPECT_EQ(image[(h - 3) * w + 5], 0u);
}

TEST(MotionBlur, WorksInPlaceWithNeighboursFourPixelsApart) {
    // Above and left (four pixels back) are already faded, below and right
    // not: one bright pixel leaves this trail in a single pass.
    const int w = 8, h = 8;
    std::vector<uint32_t> image(w * h, 0);
    for (int x = 0; x < w; ++x) image[x] = 0xFFFFFFFF, image[6 * w + x] = image[7 * w + x] = 0x11223344;
    image[3 * w + 4] = 0xC8C8C8C8;
    MotionBlur(image.data(), w, h);
    std::vector<uint32_t> expected(w * h, 0);
    for (int x = 0; x < w; ++x) expected[6 * w + x] = expected[7 * w + x] = 0x11223344;
    expected[2 * w + 4] = 49 * 0x01010101u;
    expected[3 * w + 0] = 62 * 0x01010101u;
    expected[3 * w + 4] = 27 * 0x01010101u;
    expected[4 * w + 0] = 22 * 0x01010101u;
    expected[4 * w + 4] = 12 * 0x01010101u;
    EXPECT_EQ(image, expected);
}


// Cut into row bands, the pass darkens exactly what it darkens over the
// whole view, overlaps included.
TEST(ShadowPass, BandsGiveTheWholeViewsShadow) {
    Mesh mesh;
    AllocateMesh(mesh, 5, 3);
    const std::vector<PackedPoint> points = {PackPoint(-5, -9), PackPoint(37, 3), PackPoint(4, 29), PackPoint(30, 40),
                                             PackPoint(12, 11)};
    mesh.FaceArray[0] = {0, 1, 2};
    mesh.FaceArray[1] = {1, 3, 2};
    mesh.FaceArray[2] = {4, 3, 0};
    ShadowCanvas whole(40, 30), banded(40, 30), alone(40, 30);
    ShadowPass(mesh, points, whole.Target());
    for (auto [begin, end] : {std::pair{0, 1}, {1, 13}, {13, 14}, {14, 30}}) {
        for (ShadowCanvas* c : {&banded, &alone}) {
            ShadowTarget t = c->Target();
            t.rowBegin = begin, t.rowEnd = end;
            ShadowPass(mesh, points, t);
        }
        // A band alone touches its own rows only.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40 && (y < begin || y >= end); ++x) ASSERT_EQ(alone.At(x, y), Lit) << x << ", " << y;
        alone = ShadowCanvas(40, 30);
    }
    EXPECT_EQ(banded.image, whole.image);
    EXPECT_EQ(banded.mask, whole.mask);
    EXPECT_GT(std::count(whole.image.begin(), whole.image.end(), Shaded), 400);
}

}  // namespace
