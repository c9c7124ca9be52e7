// Frames cut into many bands for whichever thread is free must be the
// frames of the fixed halves and quarters, pixel for pixel, whatever the
// number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "app/shaping.h"
#include "maps/prepare.h"
#include "mesh/derived.h"
#include "pipeline/face_bins.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"
#include "raster/dispatch.h"
#include "tests/support/render_fixture.h"

namespace {

// A torus zoomed so far in that faces cross many bands and leave the view.
std::unique_ptr<AppState> TorusApp(int rings, int sides, float scale) {
    auto app = std::make_unique<AppState>();
    app->view.geometry = ComputeViewGeometry(880, 600);
    EXPECT_TRUE(ReserveViewBuffers(app->view.buffers, app->view.geometry));
    RenderFixture fixture(8, 8);
    fixture.MakeTorus(rings, sides);
    std::swap(app->scene.mesh, fixture.mesh);
    RebuildDerived(app->scene.mesh, TexMapping::PlanarXY);
    PrepareMaps(app->scene.maps, BumpSource::Random);
    app->view.ViewScale = scale;
    app->view.AngleX = 40;
    app->view.AngleY = 17;
    return app;
}

struct Picture {
    std::vector<uint32_t> image, depth;
    bool operator==(const Picture&) const = default;
};

Picture Draw(AppState& app, WorkerPool& pool, int mode, BandSharing sharing = BandSharing::Tiled) {
    app.panel.button(BtnDrawModel).current = static_cast<uint8_t>(mode);
    app.view.sharing = sharing;
    DrawFrame(app, pool);
    const ViewBuffers& b = app.view.buffers;
    return {{b.ViewImage.begin(), b.ViewImage.end()}, {b.DepthBuffer.begin(), b.DepthBuffer.end()}};
}

}  // namespace

TEST(WorkerPool, ParallelForRunsEveryItemOnce) {
    for (int workers : {1, 2, 3, 16}) {
        WorkerPool pool(workers);
        for (int items : {0, 1, 2, 7, 31, 500}) {
            std::vector<std::atomic<int>> runs(items);
            for (int threads : {0, 1, 2}) {
                for (auto& r : runs) r = 0;
                pool.ParallelFor(items, [&](int i) { runs[i]++; }, threads);
                for (int i = 0; i < items; ++i) ASSERT_EQ(runs[i].load(), 1) << workers << " " << items << " " << i;
            }
        }
    }
    // More items than one claim word counts.
    WorkerPool pool(3);
    const int many = (1 << 20) + 3;
    std::vector<uint8_t> runs(many);
    pool.ParallelFor(many, [&](int i) { runs[i]++; });
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), many);
}

// Phases of every size one after another, empty ones among them: an item
// that started before the phase before it had ended would see its sums
// short.
TEST(WorkerPool, RunPhasesEndsEachPhaseBeforeTheNextStarts) {
    for (int workers : {2, 5, 16}) {
        WorkerPool pool(workers);
        for (int round = 0; round < 200; ++round) {
            const int items[4] = {round % 9, 0, 1 + round % 5, 11};
            std::vector<std::atomic<int>> written(items[0]);
            std::atomic<int> second{0};
            std::vector<int> seen(items[3]);
            pool.RunPhases(items, 4, [&](int phase, int i) {
                if (phase == 0) written[i] = round;
                if (phase == 2) second++;
                if (phase != 3) return;
                int sum = second.load();
                for (auto& w : written) sum += w.load() == round;
                seen[i] = sum;
            });
            for (int s : seen) ASSERT_EQ(s, items[0] + items[2]) << workers << " " << round;
        }
    }
}

// A chained phase does not wait for the one before it: here the first
// phase's one item ends only once the second has begun, which a join would
// never allow; the third phase, not chained, still starts after both.
TEST(WorkerPool, AChainedPhaseStartsWhileThePhaseBeforeRuns) {
    for (int workers : {2, 5, 16}) {
        WorkerPool pool(workers);
        for (int round = 0; round < 50; ++round) {
            const int items[3] = {1, 1 + round % 6, 3};
            std::atomic<bool> begun{false};
            std::atomic<int> second{0};
            bool overlapped = false;
            std::vector<int> seen(items[2], -1);
            pool.RunPhasesOnSlots(items, 3, [&](int phase, int i, int) {
                if (phase == 0) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (!begun.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                    overlapped = begun.load();
                } else if (phase == 1) {
                    begun = true;
                    second++;
                } else {
                    seen[i] = second.load() + overlapped;
                }
            }, 0, 1u << 1);
            ASSERT_TRUE(overlapped) << workers << " " << round;
            for (int s : seen) ASSERT_EQ(s, items[1] + 1) << workers << " " << round;
        }
    }
}

// Items told their slot may keep scratch there: two at once on one slot, or
// a slot out of range, would share or overrun it.
TEST(WorkerPool, NoTwoItemsRunningAtOnceShareASlot) {
    for (int workers : {1, 2, 5, 16}) {
        WorkerPool pool(workers);
        std::vector<std::atomic<int>> busy(pool.Slots());
        std::atomic<int> clashes{0}, outside{0}, runs{0}, spins{0};
        for (int round = 0; round < 100; ++round) {
            const int items[2] = {3 + round % 40, 1 + round % 7};
            pool.RunPhasesOnSlots(items, 2, [&](int, int, int slot) {
                runs++;
                if (slot < 0 || slot >= pool.Slots()) {
                    outside++;
                    return;
                }
                if (busy[slot].exchange(1) != 0) clashes++;
                // Long enough for others to start meanwhile.
                for (int spin = 0; spin < 2000; ++spin) spins.fetch_add(1, std::memory_order_relaxed);
                busy[slot] = 0;
            });
        }
        EXPECT_EQ(outside.load(), 0) << workers;
        EXPECT_EQ(clashes.load(), 0) << workers;
        int expected = 0;
        for (int round = 0; round < 100; ++round) expected += 3 + round % 40 + 1 + round % 7;
        EXPECT_EQ(runs.load(), expected) << workers;
    }
}

TEST(FaceBins, EveryBandGetsExactlyTheFacesThatReachItInOrder) {
    // Large enough to bin in parallel.
    auto app = TorusApp(160, 120, 900.0f);
    WorkerPool pool(7);
    Draw(*app, pool, 2);
    const Mesh& mesh = app->scene.mesh;
    const ViewGeometry& g = app->view.geometry;
    FaceBins bins;
    BinFaces(mesh, app->view.frame.ScreenVertices.data(), 32, g.ViewHeight, bins, pool);
    ASSERT_EQ(bins.bands, (g.ViewHeight + 31) / 32);
    for (int k = 0; k < bins.bands; ++k) {
        std::vector<uint32_t> expected;
        const int top = k * 32, bottom = std::min(top + 32, int(g.ViewHeight));
        for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
            const Face& face = mesh.FaceArray[f];
            int16_t y[3];
            const uint32_t v[3] = {face.a, face.b, face.c};
            for (int i = 0; i < 3; ++i) y[i] = SaturateToInt16(app->view.frame.ScreenVertices[v[i]].y);
            if (*std::max_element(y, y + 3) >= top && *std::min_element(y, y + 3) < bottom) expected.push_back(f);
        }
        std::vector<uint32_t> got;
        ForBandFaces(bins, k, [&](const uint32_t* f, uint32_t n) { got.insert(got.end(), f, f + n); });
        ASSERT_EQ(got, expected) << "band " << k;
    }
}

TEST(TiledFrames, EveryModeAndWorkerCountDrawsTheFixedWorkersPicture) {
    for (float scale : {250.0f, 1400.0f}) {
        auto app = TorusApp(24, 16, scale);
        WorkerPool fixed(4);
        std::vector<Picture> reference;
        for (int mode = 0; mode < RenderModeCount; ++mode) reference.push_back(Draw(*app, fixed, mode, BandSharing::Fixed));
        for (int workers = 1; workers <= 16; ++workers) {
            WorkerPool pool(workers);
            for (int mode = 0; mode < RenderModeCount; ++mode) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " workers " << workers << " mode " << mode);
                const Picture p = Draw(*app, pool, mode);
                ASSERT_TRUE(p == reference[mode]) << "image or depth differs";
            }
        }
    }
}

// Tiles of odd shapes, some a few pixels across, some past the view's
// sides: each frame clears by the tiles the frame before recorded (drawn at
// another angle first), and must still be the fixed workers' picture.
TEST(TiledFrames, EveryTileShapeDrawsTheFixedWorkersPicture) {
    const TileShape shapes[] = {{8, 0}, {64, 0}, {32, 7}, {5, 33}, {64, 128}, {200, 300}, {1000, 2000}};
    for (float scale : {250.0f, 1400.0f}) {
        auto app = TorusApp(24, 16, scale);
        WorkerPool fixed(4), pool(5);
        for (int mode = 0; mode < RenderModeCount; ++mode) {
            app->view.tiles = TileShape{};
            const Picture reference = Draw(*app, fixed, mode, BandSharing::Fixed);
            for (const TileShape shape : shapes) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << " mode " << mode << " tiles " << shape.rows
                                                << "x" << shape.columns);
                app->view.tiles = shape;
                app->view.AngleY = 30;
                Draw(*app, pool, mode);
                app->view.AngleY = 17;
                ASSERT_TRUE(Draw(*app, pool, mode) == reference) << "image or depth differs";
            }
        }
    }
}

// The line and point modes on meshes made to trip a band walk: long edges
// across many bands, and vertices thrown just off the view or so far out
// that their coordinates saturate.
TEST(TiledFrames, LineAndPointModesDrawTheMainThreadPictureForEveryWorkerCount) {
    struct Scene {
        const char* name;
        int rings, sides;
        float scale;
        float thrown[3];  // every third vertex from the first, second, third scaled by these
    } scenes[] = {
        {"long edges", 7, 5, 260.0f, {1, 1, 1}},
        {"ends off and far off the view", 30, 20, 200.0f, {1, 2.5f, 400.0f}},
    };
    for (const Scene& scene : scenes) {
        auto app = TorusApp(scene.rings, scene.sides, scene.scale);
        Mesh& mesh = app->scene.mesh;
        for (uint32_t v = 0; v < mesh.VertexCount; ++v) {
            Vec3& p = mesh.VertexArray[v];
            const float k = scene.thrown[v % 3];
            p = {p.x * k, p.y * k, p.z * k};
        }
        WorkerPool fixed(4);
        for (int mode = 0; mode < RenderModeCount; ++mode) {
            if (ModeTable[mode].primitive == Primitive::Triangles) continue;
            const Picture reference = Draw(*app, fixed, mode, BandSharing::Fixed);
            ASSERT_NE(std::count(reference.image.begin(), reference.image.end(), 0u), std::ssize(reference.image));
            for (int workers = 1; workers <= 16; ++workers) {
                SCOPED_TRACE(testing::Message() << scene.name << ", workers " << workers << ", mode " << mode);
                WorkerPool pool(workers);
                ASSERT_TRUE(Draw(*app, pool, mode) == reference) << "image or depth differs";
            }
        }
    }
}

// The spot light's cast shadows are binned by their own rows, not their
// faces'. Faces shrunk apart cast shadows that mostly do not overlap, so a
// shadow row left out of a band shows.
TEST(TiledFrames, SpotLightShadowsOfSeparateFacesForEveryWorkerCount) {
    auto app = TorusApp(30, 20, 330.0f);
    Mesh& mesh = app->scene.mesh;
    const Mesh torus = mesh;
    ASSERT_TRUE(AllocateMesh(mesh, 3 * torus.FaceCount, torus.FaceCount));
    for (uint32_t f = 0; f < torus.FaceCount; ++f) {
        const Face& face = torus.FaceArray[f];
        const Vec3 corners[3] = {torus.VertexArray[face.a], torus.VertexArray[face.b], torus.VertexArray[face.c]};
        const Vec3 mid = {(corners[0].x + corners[1].x + corners[2].x) / 3, (corners[0].y + corners[1].y + corners[2].y) / 3,
                          (corners[0].z + corners[1].z + corners[2].z) / 3};
        for (int i = 0; i < 3; ++i) {
            const Vec3& c = corners[i];
            mesh.VertexArray[3 * f + i] = {mid.x + 0.6f * (c.x - mid.x), mid.y + 0.6f * (c.y - mid.y),
                                           mid.z + 0.6f * (c.z - mid.z)};
        }
        mesh.FaceArray[f] = {static_cast<uint16_t>(3 * f), static_cast<uint16_t>(3 * f + 1),
                             static_cast<uint16_t>(3 * f + 2)};
    }
    RebuildDerived(mesh, TexMapping::PlanarXY);
    const int spotLight = 0;
    WorkerPool fixed(4);
    const Picture reference = Draw(*app, fixed, spotLight, BandSharing::Fixed);
    for (int workers = 1; workers <= 16; ++workers) {
        SCOPED_TRACE(workers);
        WorkerPool pool(workers);
        ASSERT_TRUE(Draw(*app, pool, spotLight) == reference) << "image or depth differs";
    }
}

// Large enough that the vertex work and the binning run in parallel too.
TEST(TiledFrames, LargeMeshDrawsTheFixedWorkersPicture) {
    auto app = TorusApp(160, 120, 600.0f);
    WorkerPool fixed(4);
    WorkerPool pool(6);
    for (int mode = 0; mode < RenderModeCount; ++mode) {
        SCOPED_TRACE(mode);
        const Picture reference = Draw(*app, fixed, mode, BandSharing::Fixed);
        const Picture p = Draw(*app, pool, mode);
        ASSERT_TRUE(p == reference) << "image or depth differs";
    }
}

// Faces of a pixel or less, most of which draw nothing and are left out of
// the bands: every triangle mode, frame after frame as the object turns (so
// that each clears by the columns the last one recorded), draws what the
// fixed workers draw.
TEST(TiledFrames, SubPixelFacesDrawTheFixedWorkersPicture) {
    auto fixedApp = TorusApp(160, 120, 150.0f);
    auto tiledApp = TorusApp(160, 120, 150.0f);
    WorkerPool fixed(4);
    WorkerPool one(1), four(4), fifteen(15);
    for (int angle : {0, 7, 20}) {
        for (AppState* app : {fixedApp.get(), tiledApp.get()}) app->view.AngleY = angle;
        for (int mode = 0; mode < RenderModeCount; ++mode) {
            if (ModeTable[mode].primitive != Primitive::Triangles) continue;
            const Picture reference = Draw(*fixedApp, fixed, mode, BandSharing::Fixed);
            for (WorkerPool* pool : {&one, &four, &fifteen}) {
                SCOPED_TRACE(testing::Message() << "angle " << angle << " mode " << mode << " workers "
                                                << pool->Workers());
                ASSERT_TRUE(Draw(*tiledApp, *pool, mode) == reference) << "image or depth differs";
            }
        }
    }
}

// A frame that clears only where the last one drew must equal one drawn
// over any leftovers with the whole view cleared: through zooms that grow
// and shrink the object, turns, switches of the depth format, blur, the
// spot-light scene and an overlay.
TEST(TiledFrames, ClearingOnlyWhatTheLastFrameDrewLeavesNoTrace) {
    auto kept = TorusApp(24, 16, 300.0f);
    auto fresh = TorusApp(24, 16, 300.0f);
    WorkerPool pool(5);
    struct Step {
        int mode;
        float scale;
        int angleY;
        bool blur, textureArea;
    };
    const Step steps[] = {
        {2, 300, 0, false, false},   {2, 120, 9, false, false},  {15, 120, 9, false, false},
        {15, 500, 30, false, false}, {15, 60, 31, false, false}, {1, 60, 31, false, false},
        {1, 2000, 50, false, false}, {10, 2000, 50, false, false}, {10, 90, 51, false, false},
        {14, 400, 52, false, false}, {13, 90, 53, false, false}, {9, 300, 54, false, false},
        {0, 300, 55, false, false},  {5, 100, 56, false, false}, {5, 400, 57, false, true},
        {5, 80, 58, false, false},   {17, 300, 60, true, false}, {17, 70, 61, false, false},
        {16, 70, 61, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode << " scale " << s.scale);
        for (AppState* app : {kept.get(), fresh.get()}) {
            app->view.ViewScale = s.scale;
            app->view.AngleY = s.angleY;
            app->panel.button(BtnMotionBlur).current = s.blur ? 0 : 1;
            app->panel.button(BtnSetTextureArea).current = s.textureArea ? 0 : 1;
        }
        // Leftovers everywhere, and no record of where they are.
        std::fill(fresh->view.buffers.ViewImage.begin(), fresh->view.buffers.ViewImage.end(), 0x00123456u);
        std::fill(fresh->view.buffers.DepthBuffer.begin(), fresh->view.buffers.DepthBuffer.end(), 0x80000000u);
        fresh->view.memory = {};
        if (s.blur) fresh->view.buffers.ViewImage = kept->view.buffers.ViewImage;
        const Picture a = Draw(*kept, pool, s.mode);
        const Picture b = Draw(*fresh, pool, s.mode);
        ASSERT_TRUE(a == b) << "image or depth differs";
    }
}

// The handles of mesh editing and the long-pipe view are drawn into the
// view besides the frame: the frame after them clears the whole view.
TEST(TiledFrames, NoHandleOrPathOutlivesItsView) {
    auto kept = TorusApp(24, 16, 150.0f);
    auto fresh = TorusApp(24, 16, 150.0f);
    WorkerPool pool(3);
    const uint8_t pipeEdit = 1;
    for (uint8_t edit : {1, 2, 3}) {
        SCOPED_TRACE(int(edit));
        kept->panel.button(BtnEditMesh).current = edit;
        DrawPass(*kept, pool);
        kept->panel.button(BtnEditMesh).current = 0;
        DrawPass(*kept, pool);
        fresh->view.memory = {};
        DrawPass(*fresh, pool);
        ASSERT_EQ(kept->view.buffers.ViewImage, fresh->view.buffers.ViewImage);
    }
    kept->panel.button(BtnLongPipe).current = pipeEdit;
    DrawPass(*kept, pool);
    kept->panel.button(BtnLongPipe).current = 0;
    DrawPass(*kept, pool);
    ASSERT_EQ(kept->view.buffers.ViewImage, fresh->view.buffers.ViewImage);
}
