// Modes 6 and 7 run on two half-view bands; the picture must not depend on
// how the view is cut.
#include <gtest/gtest.h>

#include "tests/support/render_fixture.h"

namespace {

// Holds copies of the fixture's buffers, so that a picture outlasts the next draw and can be
// compared with it.
struct Picture {
    std::vector<uint32_t> image, depth;
};

Picture Draw(RenderFixture& f, uint8_t mode, const std::vector<ScreenBand>& bands) {
    f.DrawBands(mode, bands);
    return {f.image, f.depth};
}

// Cuts must rise and stay below the height; the height itself is added as the last end. With 240
// rows, {239} gives rows 0 to 238 and then row 239 alone.
std::vector<ScreenBand> RowCuts(const RenderFixture& f, std::vector<uint16_t> cuts) {
    std::vector<ScreenBand> bands;
    uint16_t top = 0;
    cuts.push_back(static_cast<uint16_t>(f.height));
    for (uint16_t end : cuts) {
        bands.push_back({top, end, 0, static_cast<uint16_t>(f.width)});
        top = end;
    }
    return bands;
}

// Counts pixels whose depth is no longer 0x13880000, the value the tests below expect wherever
// nothing was drawn.
size_t DrawnPixels(const Picture& p) {
    size_t n = 0;
    for (uint32_t d : p.depth) n += d != 0x13880000u;
    return n;
}

TEST(TextureBands, ZoomedTorusIsTheSameWhateverTheBands) {
    RenderFixture f(320, 240);
    f.MakeTorus(24, 12);
    for (uint8_t mode : {6, 7}) {
        for (float scale : {150.0f, 420.0f}) {  // whole object, then zoomed far past the view
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " scale " << scale);
            f.Project(40, 20, 10, scale);
            Picture whole = Draw(f, mode, {f.WholeView()});
            // At least 15360 of the 76800 pixels must be drawn, otherwise two empty pictures would
            // pass as equal.
            ASSERT_GT(DrawnPixels(whole), static_cast<size_t>(f.width * f.height / 5));
            const std::vector<std::vector<ScreenBand>> cuts = {
                f.WorkerBands(mode),
                RowCuts(f, {1, 37, 38, 119, 201}),
                RowCuts(f, {239}),
                // Columns too: the left edge, a one-column band, quarters.
                {{0, 120, 0, 1}, {0, 120, 1, 2}, {0, 120, 2, 161}, {0, 120, 161, 320}, {120, 240, 0, 159},
                 {120, 240, 159, 320}},
            };
            for (const auto& bands : cuts) {
                Picture banded = Draw(f, mode, bands);
                EXPECT_EQ(banded.image, whole.image) << bands.size() << " bands";
                EXPECT_EQ(banded.depth, whole.depth) << bands.size() << " bands";
            }
            // A band alone writes inside itself and nowhere else.
            const ScreenBand band{30, 200, 101, 203};
            Picture alone = Draw(f, mode, {band});
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const size_t i = static_cast<size_t>(y) * f.width + x;
                    // Bands include their lower limits and exclude their upper ones, so neighbours
                    // meet without overlap or gap. Outside the band the buffers must hold their
                    // cleared values, not remains of the pictures drawn before.
                    const bool inside = y >= band.ymin && y < band.ymax && x >= band.xmin && x < band.xmax;
                    ASSERT_EQ(alone.image[i], inside ? whole.image[i] : 0u) << x << ", " << y;
                    ASSERT_EQ(alone.depth[i], inside ? whole.depth[i] : 0x13880000u) << x << ", " << y;
                }
        }
    }
}

// A triangle with no vertex in either worker's half still shows in both.
TEST(TextureBands, TriangleFromAboveToBelowTheViewIsDrawnInBothHalves) {
    RenderFixture f(320, 240);
    // The corners lie at rows -60 and 300, all outside rows 0 to 239, so choosing triangles by
    // whether a vertex falls in the band would lose this one.
    const Vec3 screen[3] = {{150, -60, 10}, {200, 300, 10}, {40, 300, 10}};
    const Vec3 normals[3] = {{0, 0, -1}, {0.3f, 0, -0.9f}, {0, 0.3f, -0.9f}};
    f.MakeTriangle(screen, normals);
    for (uint8_t mode : {6, 7}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        Picture whole = Draw(f, mode, {f.WholeView()});
        Picture workers = Draw(f, mode, f.WorkerBands(mode));
        EXPECT_EQ(workers.image, whole.image);
        EXPECT_EQ(workers.depth, whole.depth);
        // These are the first and last rows of each half. At column 150 the triangle covers all
        // four; in row 0 it spans about columns 132 to 158.
        for (int y : {0, 119, 120, 239}) EXPECT_NE(workers.depth[y * f.width + 150], 0x13880000u) << "row " << y;
    }
}

}  // namespace
