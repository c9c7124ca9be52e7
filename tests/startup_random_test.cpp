// Start-up draws the profile's sixteen numbers before the bump map draws
// its own: the first bump-mapped frame of a seeded run is the one drawn with
// the bump map that starts sixteen draws after the seed.
#include <gtest/gtest.h>

#include <cstdio>

#include "maps/bump.h"
#include "maps/random.h"
#include "mesh/derived.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"

namespace {

TEST(StartUp, TheProfileDrawsBeforeTheBumpMap) {
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    const std::string shot = TempPath("startup_bumps.png");
    const int width = 880, height = 600;
    ProcessResult r = RunProcess({QUORVANE_BINARY, "--headless", "--seed", "1", "--screen", "880x600", "--mode", "4",
                                  "--frames", "1", "--screenshot", shot, knot});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<uint32_t> program;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(shot, program, w, h));
    std::remove(shot.c_str());
    ASSERT_EQ(w, width);

    // The same seed: the first reading of the counter reseeds the profile.
    AppFixture f({}, width, height);
    AppState& app = *f;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(knot, bytes));
    app.scene.object.ObjectFileKind = DetectObjectKind(bytes);
    app.scene.object.ObjectFileSize = static_cast<uint32_t>(bytes.size());
    app.scene.object.ObjectFileBuffer = bytes;
    ASSERT_EQ(LoadObject(app.scene.object, app.scene.mesh), LoadStatus::Ok);
    RebuildDerived(app.scene.mesh, TexMapping::PlanarXY);
    app.panel.button(BtnDrawModel).current = 4;

    auto render = [&](uint16_t state) {
        app.scene.maps.RandomState = state;
        BuildBumpMap(app.scene.maps, BumpSource::Random);
        WorkerPool pool;
        DrawFrame(app, pool);
        size_t differing = 0;
        const ViewGeometry& g = app.view.geometry;
        for (int y = 0; y < g.ViewHeight; ++y)
            for (int x = 0; x < g.ViewWidth; ++x)
                differing += (app.view.buffers.ViewImage[y * g.ViewWidth + x] & 0xFFFFFF) !=
                             (program[(y + 30) * width + x] & 0xFFFFFF);
        return differing;
    };
    const uint16_t seed = static_cast<uint16_t>(platform::TimeStampCounter());
    uint16_t afterProfile = seed;
    for (int i = 0; i < 16; ++i) RandomRange(afterProfile, 0, 399);
    EXPECT_EQ(render(afterProfile), 0u);
    EXPECT_GT(render(seed), 0u) << "the bump map does show in the frame";
}

}  // namespace
