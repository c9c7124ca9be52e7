// Frames of the Gouraud-and-texture, double-texture and line modes at the
// view of a 1920 x 1080 screen, and the span paths against each other.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "maps/maps.h"
#include "mesh/mesh.h"
#include "mesh/vecmath.h"
#include "pipeline/fill.h"
#include "pipeline/frame_driver.h"
#include "pipeline/workers.h"
#include "raster/dispatch.h"
#include "raster/textured_spans.h"

namespace {

// Builds synthetic torus scenes and times drawing them: whole frames through the dispatcher,
// triangles on a chosen span path, the clear alone, and long spans alone. Two static scenes own
// the mesh, maps, image and depth that the benchmarks share, so setup stays outside the timed
// loops. The frame and triangle loops clear the buffers on every iteration, and that cost is part
// of their times; the clear benchmark gives the figure to set against them.
constexpr int Width = 1520, Height = 980;

// Owns what a frame reads and writes. Inputs hands out raw pointers into these members, so a scene
// must stay in place and outlive any frame using it.
struct Scene {
    Mesh mesh;
    std::unique_ptr<Maps> maps = std::make_unique<Maps>();
    std::vector<uint32_t> image = std::vector<uint32_t>(Width * Height);
    std::vector<uint32_t> depth = std::vector<uint32_t>(Width * Height);

    // A torus of rings x sides quads with every quad's three edges, scaled
    // so that it covers about a fifth of the view.
    Scene(int rings, int sides) {
        // The products give fixed texel patterns, so each run samples the same data.
        for (uint32_t i = 0; i < MapTexels; ++i) {
            maps->LightMap[i] = i * 2654435761u;
            maps->EnvironmentMap[i] = i * 40503u;
            maps->TextureImage[i] = i * 2246822519u;
        }
        const double pi = 3.14159265358979323846;
        // The counts are set before AllocateMesh, which is given nothing but the mesh. They are
        // cast to 16 bits, so rings * sides * 2 must not exceed 65,535; 200 x 160 gives 64,000.
        mesh.VertexCount = static_cast<uint16_t>(rings * sides);
        mesh.FaceCount = static_cast<uint16_t>(rings * sides * 2);
        AllocateMesh(mesh);
        mesh.EdgeList.resize(static_cast<size_t>(rings) * sides * 3);
        // Serves as the write position below and ends at three edges per quad, 6,000 for 50 x 40.
        mesh.EdgeCount = 0;
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < sides; ++j) {
                double a = 2 * pi * i / rings, b = 2 * pi * j / sides;
                int k = i * sides + j;
                // The tube's centre lies 0.7 from the axis and its radius is 0.3, so x and y stay
                // within -1 to 1.
                mesh.VertexArray[k] = {float((0.7 + 0.3 * std::cos(b)) * std::cos(a)),
                                       float((0.7 + 0.3 * std::cos(b)) * std::sin(a)), float(0.3 * std::sin(b))};
                mesh.VertexNormals[k] = {float(std::cos(a) * std::cos(b)), float(std::sin(a) * std::cos(b)),
                                         float(std::sin(b))};
                // Maps -1..1 to 0..512: the first vertex, at x = 1, y = 0, gets (512, 256).
                mesh.TexCoords[k] = {int16_t(std::lround(256 * mesh.VertexArray[k].x + 256)),
                                     int16_t(std::lround(256 * mesh.VertexArray[k].y + 256))};
            }
        int f = 0;
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < sides; ++j) {
                // The remainders join the last ring and side to the first without duplicate
                // vertices. With 50 x 40, the quad at i = 49, j = 39 uses p = 1999, q = 1960, s =
                // 39 and t = 0.
                auto at = [&](int ii, int jj) { return uint16_t((ii % rings) * sides + jj % sides); };
                uint16_t p = at(i, j), q = at(i, j + 1), s = at(i + 1, j), t = at(i + 1, j + 1);
                mesh.FaceArray[f++] = {p, s, q};
                mesh.FaceArray[f++] = {q, s, t};
                // Two sides and the diagonal; the other two sides are added by the neighbouring
                // quads, so no edge is listed twice.
                for (Edge e : {MakeEdge(p, q), MakeEdge(p, s), MakeEdge(q, s)}) mesh.EdgeList[mesh.EdgeCount++] = e;
            }
        // Only the copy is scaled. Normals go through the plain rotation and keep unit length, as
        // the map lookup by normal expects.
        Matrix3 rotation = RotationFromAngles(40, 20, 10), scaled = rotation;
        ScaleMatrix(scaled, 330.0f);
        TransformVectors(scaled, mesh.VertexArray.data(), mesh.ScreenVertices.data(), mesh.VertexCount);
        TransformVectors(rotation, mesh.VertexNormals.data(), mesh.RotatedNormals.data(), mesh.VertexCount);
        for (int i = 0; i < mesh.VertexCount; ++i) {
            // Moves the origin to the view's centre, (760, 490). The torus reaches at most 330
            // pixels from it, so it stays inside the view.
            mesh.ScreenVertices[i].x += Width / 2;
            mesh.ScreenVertices[i].y += Height / 2;
        }
    }
    FrameInputs Inputs(uint8_t mode) {
        return {mode, &mesh, maps.get(), image.data(), depth.data(), Width, Height};
    }
    void Clear() {
        Fill32(image.data(), image.size(), 0);
        Fill32(depth.data(), depth.size(), 0x13880000u);
    }
};

// The first call builds both scenes, whichever is asked for. Any count but 4000 selects the large
// one.
Scene& SceneOf(int triangles) {
    static Scene small(50, 40), large(200, 160);
    return triangles == 4000 ? small : large;
}

// A frame as the frame driver draws it: clear, then the mode's workers.
void BM_Frame(benchmark::State& state) {
    const uint8_t mode = static_cast<uint8_t>(state.range(0));
    Scene& scene = SceneOf(static_cast<int>(state.range(1)));
    WorkerPool pool;
    // Modes 6 and 7 run on two workers; 9, 11 and 12 run on the calling thread without the pool.
    const int workers = mode <= 8 ? 2 : 1;
    FrameInputs in = scene.Inputs(mode);
    // Built once, outside the timing. It captures the inputs by reference, so they must outlive
    // every run of the job.
    std::function<void(int)> job = [&](int w) { DispatchFaces(in, w); };
    for (auto _ : state) {
        scene.Clear();
        if (workers == 1)
            DispatchFaces(in, 0);
        else
            pool.RunWorkers(workers, job);
        benchmark::ClobberMemory();
    }
}
// Wall-clock time is reported because CPU time would by default leave out the pool's threads.
BENCHMARK(BM_Frame)
    ->ArgNames({"mode", "triangles"})
    ->ArgsProduct({{6, 7, 9, 11, 12}, {4000, 64000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// One thread over the whole view on a chosen span path, to show what the
// vector paths buy; the face setup follows the dispatch closely enough.
void BM_TrianglesOnPath(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    // The argument is cast directly, so the registered numbers must match the enumerator values.
    const SpanPath path = static_cast<SpanPath>(state.range(1));
    if (!SpanPathAvailable(path)) {
        state.SkipWithError("path not available");
        return;
    }
    Scene& scene = SceneOf(4000);
    const Mesh& mesh = scene.mesh;
    // Setups are prepared before the loop, so only clearing and drawing are timed.
    std::vector<TriangleSetup> setups(mesh.FaceCount);
    for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face& face = mesh.FaceArray[f];
        const uint16_t index[3] = {face.a, face.b, face.c};
        for (int i = 0; i < 3; ++i) {
            const Vec3& p = mesh.ScreenVertices[index[i]];
            const Vec3& n = mesh.RotatedNormals[index[i]];
            VertexSetup& s = setups[f].v[i];
            // Saturation clamps a coordinate outside the 16-bit range instead of letting it wrap
            // to the other side.
            s.point = PackPoint(SaturateToInt16(p.x), SaturateToInt16(p.y));
            s.depthWord = static_cast<int16_t>(RoundToInt32(p.z));
            s.env = NormalMapIndex(n.x, n.y);
            // The rotated normal picks the light map texel that becomes the vertex colour.
            uint32_t texel = scene.maps->LightMap[s.env.v * MapSize + s.env.u];
            // Lowest byte first: a texel of 0x00112233 gives 0x33, 0x22, 0x11.
            for (int k = 0; k < 3; ++k) s.colour[k] = (texel >> (8 * k)) & 0xFF;
            s.tex = {mesh.TexCoords[index[i]].u, mesh.TexCoords[index[i]].v};
        }
    }
    RasterContext c{scene.image.data(), scene.depth.data(), Width, Height,
                    {0, uint16_t(Height), 0, uint16_t(Width)}, scene.maps.get()};
    for (auto _ : state) {
        scene.Clear();
        for (const TriangleSetup& t : setups) {
            if (mode == 6)
                GouraudTextureTriangleOn(path, t, c);
            else
                DoubleTextureTriangleOn(path, t, c);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrianglesOnPath)
    ->ArgNames({"mode", "path"})
    ->ArgsProduct({{6, 7}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Each iteration fills two buffers of 1,489,600 words, 11,916,800 bytes together.
void BM_Clear(benchmark::State& state) {
    Scene& scene = SceneOf(4000);
    for (auto _ : state) {
        scene.Clear();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

namespace {
// Long spans alone: the per-pixel cost of each path, all pixels passing.
void BM_LongSpan(benchmark::State& state) {
    // The path is the only argument here, hence range(0) and not range(1).
    const SpanPath path = static_cast<SpanPath>(state.range(0));
    if (!SpanPathAvailable(path)) {
        state.SkipWithError("path not available");
        return;
    }
    Scene& scene = SceneOf(4000);
    RasterContext c{scene.image.data(), scene.depth.data(), Width, Height,
                    {0, uint16_t(Height), 0, uint16_t(Width)}, scene.maps.get()};
    SpanEnd<GtCount> a{0, {0, 10 * 256, 255 * 256, 5000, 0, 0}}, b{1500, {255 * 256, 200 * 256, 0, 1000, 400 * 256, 100 * 256}};
    int32_t depth = 0;
    for (auto _ : state) {
        // Both ends get the same depth, so it stays constant along the span.
        a.value[GtDepth] = b.value[GtDepth] = --depth;  // nearer every time
        for (int y = 0; y < 64; ++y) GouraudTextureSpan(path, y, a, b, c);
        benchmark::ClobberMemory();
    }
    // Counts 64 rows of 1,500 pixels, 96,000 per iteration, so the report shows pixels per second.
    state.SetItemsProcessed(state.iterations() * 64 * 1500);
}
BENCHMARK(BM_LongSpan)->Arg(0)->Arg(1)->Arg(2);
}  // namespace
