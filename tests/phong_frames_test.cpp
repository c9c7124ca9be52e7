// Whole frames of the per-pixel float modes: the picture must not depend on
// how the view is cut into bands, nor on the width of the span kernels.
#include <gtest/gtest.h>

#include "tests/support/phong_scene.h"
#include "tests/support/render_fixture.h"

namespace {

const uint8_t FloatModes[] = {15, 16, 17};

// A coarse torus zoomed in until its triangles are larger than a worker's
// quarter and reach past the view.
RenderFixture ZoomedTorus() {
    RenderFixture f(320, 240);
    f.MakeTorus(10, 6);
    NormaliseDirections(f.maps);
    f.Project(20, 50, 10, 330.0f);
    return f;
}

std::vector<ScreenBand> Grid(const std::vector<int>& rows, const std::vector<int>& columns) {
    std::vector<ScreenBand> bands;
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        for (size_t c = 0; c + 1 < columns.size(); ++c)
            bands.push_back({static_cast<uint16_t>(rows[r]), static_cast<uint16_t>(rows[r + 1]),
                             static_cast<uint16_t>(columns[c]), static_cast<uint16_t>(columns[c + 1])});
    return bands;
}

TEST(FloatModeFrames, PictureIsTheSameWhateverTheBands) {
    RenderFixture f = ZoomedTorus();
    const std::vector<std::vector<ScreenBand>> cuts = {
        Grid({0, 1, 2, 77, 119, 120, 121, 240}, {0, 1, 3, 100, 159, 160, 161, 317, 320}),
        Grid({0, 240}, {0, 5, 6, 13, 320}),
        Grid({0, 37, 240}, {0, 320}),
    };
    for (uint8_t mode : FloatModes) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        f.DrawBands(mode, {f.WholeView()});
        const std::vector<uint32_t> image = f.image, depth = f.depth;
        ASSERT_GT(std::count_if(image.begin(), image.end(), [](uint32_t p) { return p != 0; }), 320 * 240 / 3);

        f.DrawBands(mode, f.WorkerBands(mode));
        EXPECT_EQ(f.image, image) << "worker quarters";
        EXPECT_EQ(f.depth, depth) << "worker quarters";
        for (size_t i = 0; i < cuts.size(); ++i) {
            f.DrawBands(mode, cuts[i]);
            EXPECT_EQ(f.image, image) << "cut " << i;
            EXPECT_EQ(f.depth, depth) << "cut " << i;
        }
    }
}

TEST(FloatModeFrames, QuarterBandsWriteOnlyTheirOwnQuarter) {
    RenderFixture f = ZoomedTorus();
    for (uint8_t mode : FloatModes) {
        for (const ScreenBand& band : f.WorkerBands(mode)) {
            f.DrawBands(mode, {band});
            for (int y = 0; y < f.height; ++y) {
                for (int x = 0; x < f.width; ++x) {
                    if (y >= band.ymin && y < band.ymax && x >= band.xmin && x < band.xmax) continue;
                    ASSERT_EQ(f.image[y * f.width + x], 0u) << int(mode) << ": " << x << ", " << y;
                    ASSERT_EQ(f.depth[y * f.width + x], FloatDepthClear) << int(mode) << ": " << x << ", " << y;
                }
            }
        }
    }
}

// The face walk of the dispatch, with a chosen kernel width.
void DrawFrame(RenderFixture& f, uint8_t mode, SpanPath level) {
    f.Clear(mode);
    RasterContext c{f.image.data(), f.depth.data(), f.width, f.height, f.WholeView(), &f.maps};
    for (uint32_t i = 0; i < f.mesh.FaceCount; ++i) {
        const Face& face = f.mesh.FaceArray[i];
        Corner corners[3];
        const uint32_t index[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = f.frame.ScreenVertices[index[k]];
            const Vec3& n = f.frame.RotatedNormals[index[k]];
            corners[k] = {SaturateToInt16(p.x), SaturateToInt16(p.y), p.z, {n.x, n.y, n.z, 0.0f},
                          f.mesh.TexCoords[index[k]].u, f.mesh.TexCoords[index[k]].v};
        }
        const TriangleSetup t = MakeSetup(corners);
        if (mode == 15) PhongTriangleAt(t, c, level);
        if (mode == 16) TexturedPhongTriangleAt(t, c, level);
        if (mode == 17) GlassTriangleAt(t, c, level);
    }
}

TEST(FloatModeFrames, VectorKernelsMatchTheScalarOnes) {
    // Two views: a smooth torus at its normal size, and the zoomed one.
    RenderFixture smooth(320, 240);
    smooth.MakeTorus(40, 24);
    NormaliseDirections(smooth.maps);
    smooth.Project(40, 30, 100, 110.0f);
    RenderFixture zoomed = ZoomedTorus();
    for (RenderFixture* f : {&smooth, &zoomed}) {
        for (uint8_t mode : FloatModes) {
            DrawFrame(*f, mode, SpanPath::Scalar);
            const std::vector<uint32_t> image = f->image, depth = f->depth;
            for (SpanPath level : RunnablePaths()) {
                if (level == SpanPath::Scalar) continue;
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << ", " << LevelName(level));
                DrawFrame(*f, mode, level);
                EXPECT_EQ(f->image, image);
                EXPECT_EQ(f->depth, depth);
            }
            // The dispatch uses the widest kernel.
            f->DrawBands(mode, {f->WholeView()});
            EXPECT_EQ(f->image, image) << "dispatch, mode " << int(mode);
        }
    }
}

// Faces drawn as one run through a kernel that holds groups back across
// them must end as the same faces drawn one at a time: overlaps resolve in
// face order, also where a group reaches past the band's last column and
// works on copies of the pixels.
TEST(FloatModeFrames, ARunOfFacesEndsAsTheFacesDrawnInTurn) {
    using Draw = void (*)(const CornerRefs*, size_t, const RasterContext&, SpanPath);
    const struct {
        const char* name;
        Draw draw;
    } families[] = {{"phong", PhongTrianglesAt}, {"textured", TexturedPhongTrianglesAt}, {"glass", GlassTrianglesAt}};
    // Small overlapping faces crowded together across the view, so that
    // many groups of a run cover pixels that earlier faces' groups still hold.
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    std::vector<TriangleSetup> faces;
    for (int i = 0; i < 200; ++i) {
        const int cx = next(100), cy = 4 + next(32);
        Corner c[3];
        for (Corner& k : c) {
            const float nx = (next(200) - 100) / 100.0f, ny = (next(200) - 100) / 100.0f;
            k = {cx + next(25) - 12, cy + next(13) - 6, static_cast<float>(next(1000)), {nx, ny, -1.0f, 0.0f},
                 static_cast<int16_t>(next(512)), static_cast<int16_t>(next(512))};
        }
        faces.push_back(MakeSetup(c));
    }
    std::vector<CornerRefs> corners;
    for (const TriangleSetup& t : faces) corners.push_back(CornersOf(t));
    const ScreenBand bands[] = {{0, 40, 0, 96}, {3, 37, 5, 93}, {0, 40, 11, 77}, {10, 11, 0, 83}};
    for (const auto& family : families) {
        for (SpanPath level : RunnablePaths()) {
            for (const ScreenBand& band : bands) {
                SCOPED_TRACE(testing::Message() << family.name << ", " << LevelName(level) << ", columns "
                                                << band.xmin << ".." << band.xmax);
                PhongScene inTurn(96, 40), run(96, 40);
                for (const CornerRefs& t : corners) family.draw(&t, 1, inTurn.Context(band), level);
                family.draw(corners.data(), corners.size(), run.Context(band), level);
                EXPECT_EQ(run.image, inTurn.image);
                EXPECT_EQ(run.depth, inTurn.depth);
                if (family.draw != PhongTrianglesAt) continue;
                // Lit at the band's end from the kept normals: every pixel
                // lit once, as its last face would have lit it.
                PhongScene deferred(96, 40);
                ShadeBuffer shade;
                shade.Start(band.ymin, band.ymax - band.ymin, 96, deferred.Depth(0, 0));
                RasterContext c = deferred.Context(band);
                c.deferred = &shade;
                family.draw(corners.data(), 120, c, level);
                family.draw(corners.data() + 120, corners.size() - 120, c, level);
                PhongResolveAt(c, level);
                EXPECT_EQ(deferred.image, inTurn.image) << "lit at the end";
                EXPECT_EQ(deferred.depth, inTurn.depth) << "lit at the end";
            }
        }
    }
}

}  // namespace
