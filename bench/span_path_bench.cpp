// The span paths of the textured families against each other, one thread
// over the whole 1520 x 980 view of a 1920 x 1080 screen: what the vector
// paths buy, on whole triangles and on long spans alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "raster/dispatch.h"
#include "raster/textured_spans.h"
#include "tests/support/render_fixture.h"

namespace {

RenderFixture& Scene() {
    static RenderFixture f = [] {
        RenderFixture s(1520, 980);
        s.MakeTorus(50, 40);  // 4,000 triangles, about a fifth of the view
        s.Project(40, 20, 10, 400.0f);
        return s;
    }();
    return f;
}

void Paths(benchmark::internal::Benchmark* b, std::vector<int64_t> modes) {
    for (int64_t mode : modes)
        for (SpanPath path : {SpanPath::Scalar, SpanPath::Sse41, SpanPath::Avx2})
            b->Args({mode, static_cast<int64_t>(path)});
    b->ArgNames({"mode", "path"})->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
}

void BM_TrianglesOnPath(benchmark::State& state) {
    const uint8_t mode = static_cast<uint8_t>(state.range(0));
    const SpanPath path = static_cast<SpanPath>(state.range(1));
    if (!SpanPathAvailable(path)) {
        state.SkipWithError("path not available");
        return;
    }
    RenderFixture& f = Scene();
    const FrameInputs in = f.Inputs(mode);
    std::vector<TriangleSetup> setups(f.mesh.FaceCount);
    for (uint32_t i = 0; i < f.mesh.FaceCount; ++i) setups[i] = PrepareTriangle(in, i);
    const RasterContext c{f.image.data(), f.depth.data(), f.width, f.height, f.WholeView(), &f.maps};
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear(mode);
        state.ResumeTiming();
        for (const TriangleSetup& t : setups) {
            if (mode == 6)
                GouraudTextureTriangleOn(path, t, c);
            else
                DoubleTextureTriangleOn(path, t, c);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrianglesOnPath)->Apply([](benchmark::internal::Benchmark* b) { Paths(b, {6, 7}); });

// Long spans alone: the per-pixel cost of each path, every pixel passing.
void BM_LongSpan(benchmark::State& state) {
    const SpanPath path = static_cast<SpanPath>(state.range(1));
    if (!SpanPathAvailable(path)) {
        state.SkipWithError("path not available");
        return;
    }
    RenderFixture& f = Scene();
    const RasterContext c{f.image.data(), f.depth.data(), f.width, f.height, f.WholeView(), &f.maps};
    SpanEnd<GtCount> a{0, {0, 10 * 256, 255 * 256, 5000, 0, 0}},
        b{1500, {255 * 256, 200 * 256, 0, 1000, 400 * 256, 100 * 256}};
    int32_t depth = 0;
    for (auto _ : state) {
        a.value[GtDepth] = b.value[GtDepth] = --depth;  // nearer every time
        for (int y = 0; y < 64; ++y) GouraudTextureSpan(path, y, a, b, c);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 1500);
}
BENCHMARK(BM_LongSpan)->Apply([](benchmark::internal::Benchmark* b) { Paths(b, {6}); });

}  // namespace
