/*
 * Checks the glass triangles, which add their light to the image with each channel stopping at
 * 255, and neither test nor write depth in a way that shows. Single triangles pin down exact sums
 * on the runnable span paths, and a whole torus drawn in mode 17 shows that the order of faces has
 * no effect.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/phong_scene.h"
#include "tests/support/render_fixture.h"

namespace {

// A right triangle with its corner at (10, 10) and legs of 20 pixels, so (12, 12) is inside and
// (5, 5) outside. Equal normals and depth at the corners keep the shading constant across it.
TriangleSetup Square(Vec4 n) { return MakeSetup({{10, 10, 5, n}, {30, 10, 5, n}, {10, 30, 5, n}}); }

TEST(Glass, FacesTowardsTheViewerAddTheLargestAmbient) {
    // (0, 0, -1) loses its z, so each light gives only its ambient colour:
    // (30, 41, 30) per face, green saturating after seven faces, blue and
    // red after nine.
    const int layers[] = {1, 2, 7, 9, 12};
    for (SpanPath level : RunnablePaths()) {
        for (int k : layers) {
            SCOPED_TRACE(testing::Message() << LevelName(level) << ", " << k << " faces");
            // Each count needs a new scene, because every face adds to what the image already
            // holds.
            PhongScene s;
            for (int i = 0; i < k; ++i) GlassTriangleAt(Square({0.0f, 0.0f, -1.0f, 0.0f}), s.Context(), level);
            uint32_t p = s.Pixel(12, 12);
            EXPECT_EQ(Channel(p, 0), std::min(255, 30 * k));
            EXPECT_EQ(Channel(p, 1), std::min(255, 41 * k));
            EXPECT_EQ(Channel(p, 2), std::min(255, 30 * k));
            EXPECT_EQ(Channel(p, 3), 0);
        }
    }
}

TEST(Glass, FacesAwayCollectTheHighlights) {
    for (SpanPath level : RunnablePaths()) {
        SCOPED_TRACE(LevelName(level));
        PhongScene s;
        GlassTriangleAt(Square({0.0f, 0.0f, 1.0f, 0.0f}), s.Context(), level);
        uint32_t p = s.Pixel(12, 12);
        EXPECT_NEAR(Channel(p, 0), 235, 1);
        EXPECT_NEAR(Channel(p, 1), 247, 1);
        EXPECT_NEAR(Channel(p, 2), 37, 1);
    }
}

TEST(Glass, AddsToTheViewWithoutTouchingDepth) {
    PhongScene s;
    std::fill(s.image.begin(), s.image.end(), PackPixel(250, 1, 100) | 0x7F000000u);
    const std::vector<uint32_t> depth = s.depth;
    GlassTriangleAt(Square({0.0f, 0.0f, -1.0f, 0.0f}), s.Context(), SpanPath::Sse41);
    // Blue 250 + 30 stops at 255, green is 1 + 41 = 42 and red 100 + 30 = 130; the top byte passes
    // through unchanged.
    EXPECT_EQ(s.Pixel(12, 12), PackPixel(255, 42, 130) | 0x7F000000u);
    EXPECT_EQ(s.Pixel(5, 5), PackPixel(250, 1, 100) | 0x7F000000u);
    EXPECT_EQ(s.depth, depth);
}

TEST(Glass, FaceOrderDoesNotChangeTheFrame) {
    RenderFixture forward(320, 240);
    forward.MakeTorus(24, 12);
    NormaliseDirections(forward.maps);
    forward.Project(30, 70, 10, 100.0f);
    // Copied after the projection, so the two fixtures differ only in face order.
    RenderFixture backward = forward;
    std::reverse(backward.mesh.FaceArray.begin(), backward.mesh.FaceArray.begin() + backward.mesh.FaceCount);
    forward.DrawBands(17, forward.WorkerBands(17));
    backward.DrawBands(17, backward.WorkerBands(17));
    EXPECT_EQ(forward.image, backward.image);
    EXPECT_TRUE(std::all_of(forward.depth.begin(), forward.depth.end(), [](uint32_t d) { return d == FloatDepthClear; }));
    // Keeps the comparison from passing on two blank images.
    EXPECT_GT(std::count_if(forward.image.begin(), forward.image.end(), [](uint32_t p) { return p != 0; }), 5000);
}

}  // namespace
