/*
 * Checks DrawFrame's projection, depth clear and background, the stepping of the view angles by
 * AdvanceRotation, and the way WorkerPool hands out shares. The drawing tests build an AppState by
 * hand, giving it geometry, reserved buffers and a mode on the BtnDrawModel button, then call
 * DrawFrame and read the outcome from view.frame and view.buffers. Several tests draw repeatedly
 * into the same buffers, so what one frame leaves there is the starting point of the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "app/app.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"
#include "tests/support/render_fixture.h"

namespace {

// Geometry comes first because both the buffer sizes and ViewScale are taken from it: 800 by 600
// gives a view of 400 by 500 and a scale of 250. The mesh has two vertices and no faces, so a test
// can follow single points through the projection.
std::unique_ptr<AppState> SmallApp(uint8_t mode) {
    auto app = std::make_unique<AppState>();
    app->view.geometry = ComputeViewGeometry(800, 600);
    EXPECT_TRUE(ReserveViewBuffers(app->view.buffers, app->view.geometry));
    app->view.ViewScale = static_cast<float>(app->view.geometry.ViewHeight / 2);
    app->panel.button(BtnDrawModel).current = mode;
    AllocateMesh(app->scene.mesh, 2, 0);
    app->scene.mesh.VertexArray[0] = {0.5f, -0.25f, 0.75f};
    app->scene.mesh.VertexArray[1] = {1.0f, 0.0f, 0.0f};
    app->scene.mesh.VertexNormals[0] = {0, 0, -1};
    app->scene.mesh.VertexNormals[1] = {1, 0, 0};
    return app;
}

}  // namespace

TEST(FrameDriver, OrthographicProjectionAtAnglesZero) {
    auto app = SmallApp(14);
    WorkerPool pool;
    DrawFrame(*app, pool);
    // With the view centre at (200, 250), vertex 0 lands at x = 125 + 200 = 325 and y = -62.5 +
    // 250 = 187.5. Depth is scaled but gets no offset, so z is 187.5 too. The pixel looked up
    // below is in row 188, as lround takes halves away from zero.
    const Vec3& p = app->view.frame.ScreenVertices[0];
    const float s = app->view.ViewScale;  // 250 for a 500-row view
    EXPECT_FLOAT_EQ(p.x, s * 0.5f + 200);
    EXPECT_FLOAT_EQ(p.y, s * -0.25f + 250);  // +y points down the screen
    EXPECT_FLOAT_EQ(p.z, s * 0.75f);
    // The vertex is plotted white in the points mode.
    EXPECT_EQ(app->view.buffers.ViewImage[static_cast<size_t>(std::lround(p.y)) * 400 + std::lround(p.x)], 0x00FFFFFFu);
}

TEST(FrameDriver, QuarterTurnAndDepthClearFollowTheMode) {
    auto app = SmallApp(9);
    // Angles count 256 steps to the full turn, so 64 is a quarter.
    app->view.AngleZ = 64;
    WorkerPool pool;
    DrawFrame(*app, pool);
    // (1, 0, 0) turned a quarter about z lands on +y.
    EXPECT_NEAR(app->view.frame.ScreenVertices[1].x, 200.0f, 1e-3);
    // This is 250 + 250 = 500, one row below the last row 499: projected positions are not clamped
    // to the view.
    EXPECT_NEAR(app->view.frame.ScreenVertices[1].y, 250.0f + app->view.ViewScale, 1e-3);
    EXPECT_NEAR(app->view.frame.RotatedNormals[1].y, 1.0f, 1e-6);
    EXPECT_EQ(app->view.buffers.DepthBuffer[0], 0x13880000u);
    app->panel.button(BtnDrawModel).current = 10;
    DrawFrame(*app, pool);
    float depth;
    // Copies the bits, because mode 10 keeps floats in the same 32-bit words; a cast would convert
    // the integer's value instead.
    std::memcpy(&depth, &app->view.buffers.DepthBuffer[0], 4);
    EXPECT_FLOAT_EQ(depth, 6000.1f);
}

// Before any object is loaded the mesh is empty: every mode draws just its
// background.
TEST(FrameDriver, AnEmptyMeshDrawsNothingInEveryMode) {
    auto app = std::make_unique<AppState>();
    app->view.geometry = ComputeViewGeometry(800, 600);
    ASSERT_TRUE(ReserveViewBuffers(app->view.buffers, app->view.geometry));
    WorkerPool pool;
    for (uint8_t mode = 1; mode < 18; ++mode) {
        app->panel.button(BtnDrawModel).current = mode;
        // The fill is non-zero, so a pixel counted as 0 below must have been written by this
        // frame.
        std::fill(app->view.buffers.ViewImage.begin(), app->view.buffers.ViewImage.end(), 0x00ABCDEFu);
        app->view.memory = {};  // a view drawn into before it had frames
        DrawFrame(*app, pool);
        EXPECT_EQ(std::count(app->view.buffers.ViewImage.begin(), app->view.buffers.ViewImage.end(), 0u),
                  static_cast<long>(app->view.buffers.ViewImage.size()))
            << int(mode);
    }
}

TEST(Rotation, StepsWrapsAndStops) {
    struct Case {
        uint8_t rotary, run, edit;
        int32_t x, y, z;  // angles after one step from (255, 255, 255)
    };
    // Starting from 255 makes a single step show the wrap: 255 + 1 becomes 0 on the chosen axis,
    // while the other two stay at 255.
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
        app.view.AngleX = app.view.AngleY = app.view.AngleZ = 255;
        AdvanceRotation(app);
        EXPECT_EQ(app.view.AngleX, c.x);
        EXPECT_EQ(app.view.AngleY, c.y);
        EXPECT_EQ(app.view.AngleZ, c.z);
    }
    AppState custom;
    custom.panel.button(BtnRotary).current = RotaryCustom;
    custom.input.CustomAngles = {0x03FF, 0x0102};  // only the low 8 bits count
    custom.view.AngleZ = 7;
    AdvanceRotation(custom);
    // 0x03FF is cut to 0xFF and 0x0102 to 0x02. The custom setting replaces x and y, and z keeps
    // its 7.
    EXPECT_EQ(custom.view.AngleX, 0xFF);
    EXPECT_EQ(custom.view.AngleY, 0x02);
    EXPECT_EQ(custom.view.AngleZ, 7);
}

TEST(WorkerPool, EveryShareRunsOnceOnItsOwnThread) {
    WorkerPool pool;
    for (int round = 0; round < 50; ++round) {
        for (int count : {2, 4}) {
            // The counters, mutex and set last for one pass of the loop and are captured by
            // reference, so RunWorkers may return only after its last share has finished.
            std::atomic<int> runs[MaxWorkers] = {};
            std::mutex m;
            std::set<std::thread::id> threads;
            pool.RunWorkers(count, [&](int w) {
                runs[w]++;
                std::lock_guard<std::mutex> lock(m);
                threads.insert(std::this_thread::get_id());
            });
            for (int w = 0; w < MaxWorkers; ++w) EXPECT_EQ(runs[w].load(), w < count ? 1 : 0);
            // As many thread ids as shares means that no thread ran two of them.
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
        // The swap hands the torus to the app; the two-vertex mesh goes away with the fixture.
        std::swap(app->scene.mesh, torus.mesh);
        app->view.AngleX = 40;
    }
    WorkerPool pool;
    for (uint8_t mode = 0; mode < 18; ++mode) {
        // The cast makes the trace show a number, since a uint8_t would be printed as a character.
        SCOPED_TRACE(int(mode));
        std::fill(fresh->view.buffers.ViewImage.begin(), fresh->view.buffers.ViewImage.end(), 0u);
        std::fill(fresh->view.buffers.DepthBuffer.begin(), fresh->view.buffers.DepthBuffer.end(), 0u);
        // Nearest depth everywhere: nothing would be drawn over it.
        std::fill(reused->view.buffers.ViewImage.begin(), reused->view.buffers.ViewImage.end(), 0x00123456u);
        std::fill(reused->view.buffers.DepthBuffer.begin(), reused->view.buffers.DepthBuffer.end(), 0x80000000u);
        // Both states get the same default memory, so the buffer contents are all that differs
        // before the draw.
        for (AppState* app : {fresh.get(), reused.get()}) app->view.memory = {};
        for (AppState* app : {fresh.get(), reused.get()}) {
            app->panel.button(BtnDrawModel).current = mode;
            DrawFrame(*app, pool);
        }
        EXPECT_EQ(fresh->view.buffers.ViewImage, reused->view.buffers.ViewImage);
        // A depth word the frame left unwritten would be 0 on one side and 0x80000000 on the
        // other, so equality also requires the clear to reach the whole buffer.
        EXPECT_EQ(fresh->view.buffers.DepthBuffer, reused->view.buffers.DepthBuffer);
    }
}
