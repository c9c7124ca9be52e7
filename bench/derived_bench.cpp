#include <benchmark/benchmark.h>

#include <cmath>

#include "mesh/derived.h"

namespace {

// A torus of rings x segments vertices, two triangles per grid cell.
Mesh GridTorus(int rings, int segments) {
    Mesh mesh;
    if (!AllocateMesh(mesh, rings * segments, 2 * rings * segments)) return mesh;
    const float step = 6.2831853f;
    for (int i = 0; i < rings; ++i) {
        float a = step * i / rings;
        for (int j = 0; j < segments; ++j) {
            float b = step * j / segments;
            float r = 3 + std::cos(b);
            mesh.VertexArray[i * segments + j] = {r * std::cos(a), r * std::sin(a), std::sin(b)};
        }
    }
    size_t f = 0;
    for (int i = 0; i < rings; ++i) {
        int next = (i + 1) % rings;
        for (int j = 0; j < segments; ++j) {
            int j1 = (j + 1) % segments;
            auto at = [&](int ring, int segment) { return static_cast<uint16_t>(ring * segments + segment); };
            mesh.FaceArray[f++] = {at(i, j), at(next, j), at(next, j1)};
            mesh.FaceArray[f++] = {at(i, j), at(next, j1), at(i, j1)};
        }
    }
    return mesh;
}

// 32,000 vertices and 64,000 triangles. A rebuild of an unchanged mesh does
// the same work every time, so the iterations need no fresh copy.
void BM_RebuildDerived(benchmark::State& state) {
    Mesh mesh = GridTorus(200, 160);
    const TexMapping mapping = static_cast<TexMapping>(state.range(0));
    for (auto _ : state) {
        RebuildDerived(mesh, mapping);
        benchmark::DoNotOptimize(mesh.EdgeList.data());
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = mesh.FaceCount;
    state.counters["edges"] = mesh.EdgeCount;
}
BENCHMARK(BM_RebuildDerived)->Arg(0)->Arg(3)->ArgName("mapping")->Unit(benchmark::kMillisecond);

}  // namespace
