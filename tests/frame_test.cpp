#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "app/app.h"
#include "pipeline/frame_driver.h"
#include "pipeline/workers.h"
#include "tests/support/render_fixture.h"

namespace {

std::unique_ptr<AppState> SmallApp(uint8_t mode) {
    auto app = std::make_unique<AppState>();
    app->geometry = ComputeViewGeometry(800, 600);
    EXPECT_TRUE(ReserveViewBuffers(app->buffers, app->geometry));
    app->ViewScale = static_cast<float>(app->geometry.ViewHeight / 2);
    app->panel.button(BtnDrawModel).current = mode;
    app->mesh.VertexCount = 2;
    app->mesh.FaceCount = 0;
    AllocateMesh(app->mesh);
    app->mesh.VertexArray[0] = {0.5f, -0.25f, 0.75f};
    app->mesh.VertexArray[1] = {1.0f, 0.0f, 0.0f};
    app->mesh.VertexNormals[0] = {0, 0, -1};
    app->mesh.VertexNormals[1] = {1, 0, 0};
    return app;
}

}  // namespace

TEST(FrameDriver, OrthographicProjectionAtAnglesZero) {
    auto app = SmallApp(14);
    WorkerPool pool;
    FrameDriver(*app, pool);
    const Vec3& p = app->mesh.ScreenVertices[0];
    const float s = app->ViewScale;  // 250 for a 500-row view
    EXPECT_FLOAT_EQ(p.x, s * 0.5f + 200);
    EXPECT_FLOAT_EQ(p.y, s * -0.25f + 250);  // +y points down the screen
    EXPECT_FLOAT_EQ(p.z, s * 0.75f);
    // The vertex is plotted white in the points mode.
    EXPECT_EQ(app->buffers.ViewImage[static_cast<size_t>(std::lround(p.y)) * 400 + std::lround(p.x)], 0x00FFFFFFu);
}

TEST(FrameDriver, QuarterTurnAndDepthClearFollowTheMode) {
    auto app = SmallApp(9);
    app->AngleZ = 64;
    WorkerPool pool;
    FrameDriver(*app, pool);
    // (1, 0, 0) turned a quarter about z lands on +y.
    EXPECT_NEAR(app->mesh.ScreenVertices[1].x, 200.0f, 1e-3);
    EXPECT_NEAR(app->mesh.ScreenVertices[1].y, 250.0f + app->ViewScale, 1e-3);
    EXPECT_NEAR(app->mesh.RotatedNormals[1].y, 1.0f, 1e-6);
    EXPECT_EQ(app->buffers.DepthBuffer[0], 0x13880000u);
    app->panel.button(BtnDrawModel).current = 10;
    FrameDriver(*app, pool);
    float depth;
    std::memcpy(&depth, &app->buffers.DepthBuffer[0], 4);
    EXPECT_FLOAT_EQ(depth, 6000.1f);
}

TEST(Rotation, StepsWrapsAndStops) {
    struct Case {
        uint8_t rotary, run, edit;
        int32_t x, y, z;  // angles after one step from (255, 255, 255)
    };
    const Case cases[] = {
        {RotaryY, 1, 0, 255, 0, 255},
        {RotaryX, 1, 0, 0, 255, 255},
        {RotaryZ, 1, 0, 255, 255, 0},
        {RotaryY, 0, 0, 255, 255, 255},  // "stop"
        {RotaryX, 1, 2, 255, 255, 255},  // editing the mesh holds the object still
    };
    for (const Case& c : cases) {
        AppState app;
        app.panel.button(BtnRotary).current = c.rotary;
        app.panel.button(BtnRunStop).current = c.run;
        app.panel.button(BtnEditMesh).current = c.edit;
        app.AngleX = app.AngleY = app.AngleZ = 255;
        AdvanceRotation(app);
        EXPECT_EQ(app.AngleX, c.x);
        EXPECT_EQ(app.AngleY, c.y);
        EXPECT_EQ(app.AngleZ, c.z);
    }
    AppState custom;
    custom.panel.button(BtnRotary).current = RotaryCustom;
    custom.input.CustomAngles = (0x0102u << 16) | 0x03FFu;  // only the low 8 bits count
    custom.AngleZ = 7;
    AdvanceRotation(custom);
    EXPECT_EQ(custom.AngleX, 0xFF);
    EXPECT_EQ(custom.AngleY, 0x02);
    EXPECT_EQ(custom.AngleZ, 7);
}

TEST(WorkerPool, EveryShareRunsOnceOnItsOwnThread) {
    WorkerPool pool;
    for (int round = 0; round < 50; ++round) {
        for (int count : {2, 4}) {
            std::atomic<int> runs[MaxWorkers] = {};
            std::mutex m;
            std::set<std::thread::id> threads;
            pool.RunWorkers(count, [&](int w) {
                runs[w]++;
                std::lock_guard<std::mutex> lock(m);
                threads.insert(std::this_thread::get_id());
            });
            for (int w = 0; w < MaxWorkers; ++w) EXPECT_EQ(runs[w].load(), w < count ? 1 : 0);
            EXPECT_EQ(static_cast<int>(threads.size()), count);
        }
    }
}

// The clear of image and depth is shared out among the workers in some
// modes; a frame drawn over the leftovers of another must still come out
// as one drawn on fresh buffers.
TEST(FrameDriver, EveryModeStartsFromAClearedView) {
    auto fresh = SmallApp(0);
    auto reused = SmallApp(0);
    for (AppState* app : {fresh.get(), reused.get()}) {
        RenderFixture torus(8, 8);
        torus.MakeTorus(12, 8);
        std::swap(app->mesh, torus.mesh);
        app->AngleX = 40;
    }
    WorkerPool pool;
    for (uint8_t mode = 0; mode < 18; ++mode) {
        SCOPED_TRACE(int(mode));
        std::fill(fresh->buffers.ViewImage.begin(), fresh->buffers.ViewImage.end(), 0u);
        std::fill(fresh->buffers.DepthBuffer.begin(), fresh->buffers.DepthBuffer.end(), 0u);
        // Nearest depth everywhere: nothing would be drawn over it.
        std::fill(reused->buffers.ViewImage.begin(), reused->buffers.ViewImage.end(), 0x00123456u);
        std::fill(reused->buffers.DepthBuffer.begin(), reused->buffers.DepthBuffer.end(), 0x80000000u);
        for (AppState* app : {fresh.get(), reused.get()}) {
            app->panel.button(BtnDrawModel).current = mode;
            FrameDriver(*app, pool);
        }
        EXPECT_EQ(fresh->buffers.ViewImage, reused->buffers.ViewImage);
        EXPECT_EQ(fresh->buffers.DepthBuffer, reused->buffers.DepthBuffer);
    }
}
