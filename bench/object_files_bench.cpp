/*
 * Times writing a mesh as ASC text, reading that text back, and building a 3DS image in memory.
 * The benchmarks share one generated mesh and touch no files, so disk speed plays no part.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/asc.h"
#include "formats/threeds.h"

namespace {

// The largest mesh a single 3DS object holds (65,535 vertices and faces),
// at view-sized coordinates with full fraction digits: the worst case of a
// save and of reading it back at that size.
constexpr uint32_t LargestCount = 65535;
struct LargestMesh {
    std::vector<Vec3> positions;
    std::vector<Face> faces;
    LargestMesh() : positions(LargestCount), faces(LargestCount) {
        for (uint32_t i = 0; i < LargestCount; ++i) {
            const float t = 0.001f * static_cast<float>(i);
            // Keeps x within 360 to 1160, y within 190 to 790 and z within 200 of zero.
            positions[i] = {760.0f + 400.0f * std::cos(t), 490.0f + 300.0f * std::sin(3 * t), -200.0f * std::cos(7 * t)};
            // The remainder wraps the last faces to the start: face 65534 is {65534, 0, 1}, so no
            // index reaches LargestCount.
            faces[i] = {i, (i + 1) % LargestCount, (i + 2) % LargestCount};
        }
    }
};

// Built by the first call; later calls return the same mesh.
const LargestMesh& Largest() {
    static const LargestMesh mesh;
    return mesh;
}

void BM_AscText(benchmark::State& state) {
    std::string text;
    for (auto _ : state) {
        AscText(Largest().positions, Largest().faces, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AscText)->Unit(benchmark::kMillisecond);

// The text and the mesh arrays are prepared outside the loop, so only the counting pass and the
// filling pass are timed. The counts are not used for allocation, as the mesh already has its full
// size.
void BM_ReadAsc(benchmark::State& state) {
    std::string text;
    AscText(Largest().positions, Largest().faces, text);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    Mesh mesh;
    AllocateMesh(mesh, LargestCount, LargestCount);
    for (auto _ : state) {
        uint32_t vertices = 0, faces = 0;
        CountAsc(bytes, text.size(), vertices, faces);
        benchmark::DoNotOptimize(FillAsc(bytes, text.size(), mesh));
    }
}
BENCHMARK(BM_ReadAsc)->Unit(benchmark::kMillisecond);

void BM_ThreeDsImage(benchmark::State& state) {
    std::vector<uint8_t> image;
    for (auto _ : state) {
        ThreeDsImage(Largest().positions, Largest().faces, image);
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_ThreeDsImage)->Unit(benchmark::kMillisecond);

}  // namespace
