// The mesh operations the user runs on the current object: subdivision and
// displacement, at the sizes they must handle quickly.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "mesh/displace.h"
#include "mesh/subdivide.h"
#include "modelling/mesh_edit.h"
#include "raster/fill.h"
#include "platform/workers.h"
#include "pipeline/frame_driver.h"
#include "tests/support/render_fixture.h"

namespace {

// 16,000 triangles of a torus, all of it inside the area.
void BM_SubdivideWhole16k(benchmark::State& state) {
    RenderFixture fixture(1520, 980);
    fixture.MakeTorus(100, 80);
    fixture.Project(40, 20, 0, 340.0f);
    const Mesh& m = fixture.mesh;
    SubdivideInput in{fixture.frame.ScreenVertices.data(), fixture.frame.RotatedNormals.data(), m.FaceArray.data(), m.VertexCount,
                      m.FaceCount, RotationFromAngles(40, 20, 0), {0, 0, 1520, 980}, false};
    SubdivideResult out;
    for (auto _ : state) {
        SubdivideFaces(in, out);
        benchmark::DoNotOptimize(out.faces.data());
    }
    state.counters["faces"] = static_cast<double>(out.faces.size());
}
BENCHMARK(BM_SubdivideWhole16k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// 64,000 vertices over a texture without the transparent colour, so every
// one moves.
void BM_Displace64k(benchmark::State& state) {
    const size_t n = 64000;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> coordinate(0, 512);
    std::vector<Vec3> vertices(n, {0.1f, 0.2f, 0.3f}), normals(n, {0.6f, 0.0f, 0.8f}), rotated(n, {0, 0, -1});
    std::vector<TexCoord> tex(n);
    for (TexCoord& t : tex) t = {static_cast<int16_t>(coordinate(random)), static_cast<int16_t>(coordinate(random))};
    std::vector<uint32_t> texture(512 * 512);
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFE;
    const DisplaceSettings settings{60000, 0x00FFFFFF, state.range(0) != 0};
    for (auto _ : state) {
        DisplaceVertices(vertices.data(), normals.data(), rotated.data(), tex.data(), n, texture.data(), settings);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Displace64k)->Arg(0)->Arg(1)->ArgName("facing")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// The edit overlay after a frame of the 64,000-triangle torus: the pick
// buffer reset and one handle per vertex, triangle or edge (192,000 in edge
// mode). Compare with Torus64k/1, the frame it is drawn over.
void BM_EditOverlay64k(benchmark::State& state) {
    const int width = 1520, height = 980;
    RenderFixture fixture(width, height);
    fixture.MakeTorus(200, 160);
    fixture.Project(40, 20, 0, 340.0f);
    std::vector<uint32_t> image(static_cast<size_t>(width) * height);
    std::vector<uint8_t> pick(6 * image.size() + 65536);
    const PickTarget target{image.data(), pick.data(), width, height};
    const EditMode mode = static_cast<EditMode>(state.range(0));
    const Mesh& m = fixture.mesh;
    const Vec3* screen = fixture.frame.ScreenVertices.data();
    WorkerPool pool;
    for (auto _ : state) {
        ResetPickBuffer(pick.data(), pick.size(), image.size());
        DrawEditOverlayOnWorkers(pool, target, mode, screen, m.FaceArray.data(), m.FaceCount, m.VertexCount);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditOverlay64k)->DenseRange(1, 3)->ArgName("mode")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
