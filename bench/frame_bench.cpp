// Whole frames in every mode at a 1920 x 1080 screen: clears, projection,
// workers and rasterizers, as the frame loop runs them.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app.h"
#include "maps/prepare.h"
#include "mesh/derived.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"
#include "tests/support/render_fixture.h"

namespace {

// rings x sides quads: 50 x 40 gives 4,000 triangles, 100 x 80 16,000, 200 x 160 64,000.
std::unique_ptr<AppState> MakeApp(int rings, int sides) {
    auto app = std::make_unique<AppState>();
    app->view.geometry = ComputeViewGeometry(1920, 1080);
    ReserveViewBuffers(app->view.buffers, app->view.geometry);
    RenderFixture fixture(8, 8);
    fixture.MakeTorus(rings, sides);
    std::swap(app->scene.mesh, fixture.mesh);
    RebuildDerived(app->scene.mesh, TexMapping::PlanarXY);
    PrepareMaps(app->scene.maps, BumpSource::Random);
    // About a fifth of the 1520 x 980 view covered.
    app->view.ViewScale = 340.0f;
    app->view.AngleX = 40;
    return app;
}

// Tiled frames on every processor the process may use (capped as the
// program caps them), or the fixed halves and quarters on four workers.
void Frames(benchmark::State& state, int rings, int sides, bool fixed = false) {
    static std::unique_ptr<AppState> small, medium, large;
    std::unique_ptr<AppState>& app = rings * sides <= 2000 ? small : rings * sides <= 8000 ? medium : large;
    if (!app) app = MakeApp(rings, sides);
    app->panel.button(BtnDrawModel).current = static_cast<uint8_t>(state.range(0));
    WorkerPool pool(fixed ? MaxWorkers : 0);
    app->view.sharing = fixed ? BandSharing::Fixed : BandSharing::Tiled;
    for (auto _ : state) {
        DrawFrame(*app, pool);
        app->view.AngleY = (app->view.AngleY + 1) % 256;
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(app->scene.mesh.FaceCount) + " triangles");
}

void Torus4k(benchmark::State& state) { Frames(state, 50, 40); }
void Torus16k(benchmark::State& state) { Frames(state, 100, 80); }
void Torus64k(benchmark::State& state) { Frames(state, 200, 160); }
void Torus64kFixed(benchmark::State& state) { Frames(state, 200, 160, true); }

}  // namespace

BENCHMARK(Torus4k)->DenseRange(0, 17)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(Torus16k)->DenseRange(0, 17)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(Torus64kFixed)->DenseRange(0, 17)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(Torus64k)->DenseRange(0, 17)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

