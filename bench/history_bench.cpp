// The undo history: what a step costs when it is taken (a copy of the
// object), undone and redone (an exchange), and what it keeps, for the
// teapot, a mesh of 64k triangles and one whose arrays hold 1M triangles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "app/app.h"
#include "app/history.h"
#include "app/procedural.h"
#include "mesh/mesh.h"

namespace {

// A mesh of `triangles` faces and half as many vertices, its arrays as
// the mesh store reserves them, every record written.
void FillMesh(Mesh& m, size_t triangles) {
    const size_t vertices = triangles / 2 + 2;
    AllocateMesh(m, static_cast<uint32_t>(vertices), static_cast<uint32_t>(triangles));
    for (size_t i = 0; i < m.VertexArray.size(); ++i) m.VertexArray[i] = {float(i), float(i) * 0.5f, 1.0f};
    for (size_t i = 0; i < m.FaceArray.size(); ++i) {
        const auto v = static_cast<uint32_t>(i % (vertices - 2));
        m.FaceArray[i] = {v, v + 1, v + 2};
    }
    for (size_t i = 0; i < m.EdgeList.size(); ++i) m.EdgeList[i] = static_cast<Edge>(i);
}

// Undo and redo redraw the panel, which needs its buffers and a window.
std::unique_ptr<AppState> AppWith(int64_t triangles) {
    static const bool started = [] {
        platform::Config config;
        config.headless = true;
        std::string error;
        return platform::Init(config, error) && platform::OpenWindow("bench", 1920, 1110);
    }();
    auto app = std::make_unique<AppState>();
    app->view.geometry = ComputeViewGeometry(1920, 1080);
    ReserveViewBuffers(app->view.buffers, app->view.geometry);
    (void)started;
    if (triangles == 0) {
        app->panel.button(BtnBezierSurface).current = 1;  // the teapot
        BezierSurface(*app);
    } else {
        FillMesh(app->scene.mesh, static_cast<size_t>(triangles));
    }
    return app;
}

// One step: the object kept, one vertex moved, the step ended.
void TakeStep(AppState& app) {
    BeginStep(app, "vertex drag");
    app.scene.mesh.VertexArray[0].x += 1.0f;
    EndStep(app);
}

// Range 0: the teapot; otherwise that many triangles.
void BM_HistoryTakeStep(benchmark::State& state) {
    auto app = AppWith(state.range(0));
    for (auto _ : state) {
        TakeStep(*app);
        benchmark::DoNotOptimize(app->history.bytes);
    }
    state.counters["step_MB"] = static_cast<double>(app->history.undo.back().state.Bytes()) / (1 << 20);
    state.counters["steps_kept"] = static_cast<double>(app->history.undo.size());
    state.counters["history_MB"] = static_cast<double>(app->history.bytes) / (1 << 20);
}
BENCHMARK(BM_HistoryTakeStep)->Arg(0)->Arg(65535)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(80);

// An undo and the redo that brings the step back, the messages included.
void BM_HistoryUndoRedo(benchmark::State& state) {
    auto app = AppWith(state.range(0));
    TakeStep(*app);
    for (auto _ : state) {
        Undo(*app);
        Redo(*app);
    }
}
BENCHMARK(BM_HistoryUndoRedo)->Arg(0)->Arg(65535)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
