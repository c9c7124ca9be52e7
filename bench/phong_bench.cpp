// Frames of the per-pixel float modes: a smooth torus of 4,000 triangles
// filling about a fifth of a 1520 x 980 view (a 1920 x 1080 screen), drawn
// in the four worker quarters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "platform/workers.h"
#include "raster/dispatch.h"
#include "tests/support/phong_scene.h"
#include "tests/support/render_fixture.h"

namespace {

RenderFixture& Scene() {
    static RenderFixture f = [] {
        RenderFixture s(1520, 980);
        s.MakeTorus(50, 40);
        NormaliseDirections(s.maps);
        s.Project(40, 30, 20, 400.0f);
        return s;
    }();
    return f;
}

double Coverage(RenderFixture& f, uint8_t mode) {
    f.DrawBands(mode, {f.WholeView()});
    return static_cast<double>(std::count_if(f.image.begin(), f.image.end(), [](uint32_t p) { return p != 0; })) /
           static_cast<double>(f.image.size());
}

void SetCounters(benchmark::State& state, RenderFixture& f, uint8_t mode) {
    state.counters["triangles"] = f.mesh.FaceCount;
    state.counters["coverage"] = Coverage(f, mode);
}

// Times draw() per frame, the clear left out, and counts what was drawn.
template <class Draw>
void Frames(benchmark::State& state, Draw draw) {
    const uint8_t mode = static_cast<uint8_t>(state.range(0));
    RenderFixture& f = Scene();
    const FrameInputs in = f.Inputs(mode);
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear(mode);
        state.ResumeTiming();
        draw(f, in);
        benchmark::ClobberMemory();
    }
    SetCounters(state, f, mode);
}

// The four worker quarters on the pool's threads.
void BM_FloatModeRaster(benchmark::State& state) {
    WorkerPool pool;
    Frames(state, [&](RenderFixture&, const FrameInputs& in) {
        pool.RunWorkers(4, [&](int worker) { DispatchFaces(in, worker); });
    });
}

// Four fresh threads per frame, without the pool's affinity masks.
void BM_FloatModeRasterThreads(benchmark::State& state) {
    Frames(state, [](RenderFixture&, const FrameInputs& in) {
        std::thread workers[4];
        for (int w = 0; w < 4; ++w) workers[w] = std::thread([&in, w] { DispatchFaces(in, w); });
        for (std::thread& t : workers) t.join();
    });
}

// One thread over the whole view, at the widest kernel.
void BM_FloatModeSingleThread(benchmark::State& state) {
    Frames(state, [](RenderFixture& f, const FrameInputs& in) { DispatchFacesInBand(in, f.WholeView()); });
}

void BM_ClearFloatDepthAndImage(benchmark::State& state) {
    RenderFixture& f = Scene();
    for (auto _ : state) {
        f.Clear(15);
        benchmark::ClobberMemory();
    }
}

void Modes(benchmark::internal::Benchmark* b) {
    b->Arg(15)->Arg(16)->Arg(17)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_FloatModeRaster)->Apply(Modes)->UseRealTime();
BENCHMARK(BM_FloatModeRasterThreads)->Apply(Modes)->UseRealTime();
BENCHMARK(BM_FloatModeSingleThread)->Apply(Modes)->UseRealTime();
BENCHMARK(BM_ClearFloatDepthAndImage)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
