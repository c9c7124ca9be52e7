/*
 * Times mesh building and clean-up: a profile drag, a tessellated teapot, the welding of loose
 * triangles and the removal of unreferenced vertices. The first two rebuild one mesh on every
 * pass, so its storage carries over between passes. The last two hand raw arrays to a shared
 * helper that restores them outside the timed region, since arrays already cleaned would give the
 * next pass different work. Their grid indices are cast to 16 bits, so both inputs stay below
 * 65,536 vertices.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/derived.h"
#include "mesh/weld.h"
#include "modelling/swept.h"
#include "modelling/teaset.h"

namespace {

// Times `clean` on fresh copies of the arrays, which it changes in place;
// returns the vertex count of the last run.
template <class Clean>
uint32_t OnFreshCopies(benchmark::State& state, const std::vector<Vec3>& vertices, const std::vector<Face>& faces,
                       Clean clean) {
    std::vector<Vec3> v;
    std::vector<Face> f;
    uint32_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The assignments restore contents and lengths together, and after the first pass they can
        // reuse the capacity already held. The vectors keep their full length through the call,
        // because clean receives only pointers and counts.
        v = vertices;
        f = faces;
        state.ResumeTiming();
        left = clean(v.data(), static_cast<uint32_t>(v.size()), f.data(), static_cast<uint32_t>(f.size()));
        benchmark::DoNotOptimize(left);
    }
    return left;
}

// One profile drag step: the editor redrawn and resampled, the surface
// rebuilt, normals and texture coordinates derived.
void BM_ProfileDragStep(benchmark::State& state) {
    const SweptKind kind = static_cast<SweptKind>(state.range(0));
    ProfileEditor editor;
    const uint16_t points[8][2] = {{50, 300}, {60, 100}, {200, 80}, {220, 250},
                                   {240, 260}, {300, 390}, {350, 200}, {380, 40}};
    for (int k = 0; k < 8; ++k) editor.controlPoints[k][0] = points[k][0], editor.controlPoints[k][1] = points[k][1];
    std::vector<uint32_t> image(ProfileSize * ProfileSize);
    SegmentAngles angles[2];
    angles[0].a = 20, angles[1].b = 70;
    auto surface = std::make_unique<SweptSurface>();
    Mesh mesh;
    AllocateMesh(mesh, 1440, 2304);
    int step = 0;
    for (auto _ : state) {
        // Step 0 puts handle 2 at its starting point (200, 80). After that x stays within 200..249
        // and y within 80..109, and the pair of offsets repeats every 150 steps, so successive
        // passes build different profiles.
        MoveProfileHandle(editor, 2, 200 + step % 50, 80 + step % 30);  // the handle follows the pointer
        ++step;
        RedrawProfileEditor(editor, image.data());
        BuildSweptSurface(kind, editor, angles, *surface);
        InstallSweptSurface(*surface, mesh, TexMapping::PlanarXY);
        benchmark::DoNotOptimize(mesh.TexCoords.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProfileDragStep)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind")->Unit(benchmark::kMicrosecond);

// The teapot tessellated, welded at the finest tolerance that closes it, and
// its normals, texture coordinates and edges derived.
void BM_WeldedTeapot(benchmark::State& state) {
    PatchSet teapot = LoadPatchSet(TeasetTables[0]);
    Mesh mesh;
    AllocateMesh(mesh, 32768, 32768);
    for (auto _ : state) {
        // The previous pass left the mesh at the teapot's own counts, so it goes back to full size
        // before the tessellator writes through the raw pointers. Both resizes are part of the
        // measured time.
        ResizeMesh(mesh, 32768, 32768);
        PatchSurfaceCounts c = BuildPatchSurface(teapot, 0.009f, mesh.VertexArray.data(), mesh.FaceArray.data());
        ResizeMesh(mesh, c.vertices, c.faces);
        ComputeFaceNormals(mesh);
        ComputeVertexNormals(mesh);
        ComputeTexCoords(mesh, TexMapping::PlanarXY);
        BuildEdgeList(mesh);
        benchmark::DoNotOptimize(mesh.EdgeList.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = mesh.VertexCount;
}
BENCHMARK(BM_WeldedTeapot)->Unit(benchmark::kMillisecond);

// A torus grid of 10,500 cells as 21,000 separate triangles: 63,000 corners
// that weld back into 10,500 vertices.
void BM_WeldSeparateTriangles(benchmark::State& state) {
    const int rings = 150, segments = 70;
    std::vector<Vec3> grid;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // The tube has radius 0.25 about a circle of radius 0.75, so r runs from 0.5 to 1.0.
            // Neighbouring points are about 0.021 apart at the closest, on the inner rim.
            const float a = 6.2831853f * i / rings, b = 6.2831853f * j / segments, r = 0.75f + 0.25f * std::cos(b);
            grid.push_back({r * std::cos(a), r * std::sin(a), 0.25f * std::sin(b)});
        }
    std::vector<Vec3> corners;
    std::vector<Face> faces;
    // The remainders close the grid in both directions: at(150, 70) is grid[0]. Corners across the
    // seam are therefore exact copies, with no rounding difference from evaluating the angle at a
    // full turn.
    auto at = [&](int i, int j) { return grid[(i % rings) * segments + j % segments]; };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const Vec3 quad[6] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)};
            for (int t = 0; t < 2; ++t) {
                // The last triangle starts at 62,997 and ends at 62,999, which still fits 16 bits.
                // Beyond 65,536 corners the cast would wrap and faces would point at the wrong
                // vertices.
                const uint16_t base = static_cast<uint16_t>(corners.size());
                corners.insert(corners.end(), quad + 3 * t, quad + 3 * t + 3);
                faces.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
            }
        }
    const uint32_t survivors = OnFreshCopies(state, corners, faces, [](Vec3* v, uint32_t vc, Face* f, uint32_t fc) {
        // The tolerance is far below the grid spacing, so copies of one point can merge while
        // neighbouring points stay apart.
        return WeldVertices(v, vc, f, fc, 0.0009f);
    });
    state.counters["corners"] = static_cast<double>(corners.size());
    state.counters["survivors"] = survivors;
}
BENCHMARK(BM_WeldSeparateTriangles)->Unit(benchmark::kMillisecond);

// 64,000 triangles over every other one of 64,000 vertices.
void BM_RemoveUnusedVertices(benchmark::State& state) {
    const int rings = 200, segments = 160;
    std::vector<Vec3> vertices(2 * rings * segments);
    // The three moduli are coprime and their product is above 700,000, so no two of the 64,000
    // positions coincide.
    for (size_t k = 0; k < vertices.size(); ++k) vertices[k] = {float(k % 97), float(k % 89), float(k % 83)};
    std::vector<Face> faces;
    // Doubling the cell number yields even indices only, from 0 to 63,998, which leaves the 32,000
    // odd vertices unreferenced.
    auto at = [&](int i, int j) { return static_cast<uint16_t>(2 * ((i % rings) * segments + j % segments)); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    const uint32_t kept = OnFreshCopies(state, vertices, faces, RemoveUnusedVertices);
    state.counters["faces"] = static_cast<double>(faces.size());
    state.counters["kept"] = kept;
}
BENCHMARK(BM_RemoveUnusedVertices)->Unit(benchmark::kMillisecond);

}  // namespace
