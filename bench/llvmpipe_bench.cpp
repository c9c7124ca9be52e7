// Side by side: the program's frame driver against Mesa's llvmpipe drawing
// the same mesh with the same view and lighting, interleaved in one process
// so that both see the same machine load.
//
//   quorvane_llvmpipe [--threads N] [--mode 15|2] [--frames K] [--runs R] [--object OBJECT] [--ours-only]
//   quorvane_llvmpipe --object OBJECT --write FILE
//
// OBJECT is one of bench/bench_objects.h's, the teapot unless given. --write
// saves the object in the format of the file's extension instead, for other
// programs.
// Mode 15 is compared with per-pixel lighting in a fragment shader, mode 2
// with the same lighting per vertex.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/frame.h"
#include "bench/bench_objects.h"
#include "bench/gles_scene.h"
#include "formats/exchange.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"

namespace {

// Long enough for a side's frames to reach their steady time after the
// other side's threads stop.
constexpr double WarmUpSeconds = 0.25;

struct Options {
    int threads = 4;
    int mode = 15;
    int frames = 256;
    int runs = 5;
    std::string object = "teapot";
    std::string write;
    bool oursOnly = false;  // for profiling the program's side alone
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--threads" && (v = value())) o.threads = std::atoi(v);
        else if (a == "--mode" && (v = value())) o.mode = std::atoi(v);
        else if (a == "--frames" && (v = value())) o.frames = std::atoi(v);
        else if (a == "--runs" && (v = value())) o.runs = std::atoi(v);
        else if (a == "--object" && (v = value())) o.object = v;
        else if (a == "--write" && (v = value())) o.write = v;
        else if (a == "--ours-only") o.oursOnly = true;
        else return false;
    }
    return o.threads >= 1 && o.threads <= 64 && (o.mode == 15 || o.mode == 2) && o.frames > 0 && o.runs > 0;
}

size_t LitPixels(const uint32_t* image, size_t count) {
    size_t lit = 0;
    for (size_t i = 0; i < count; ++i) lit += (image[i] & 0x00FFFFFF) != 0;
    return lit;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s [--threads 1..64] [--mode 15|2] [--frames K] [--runs R] [--object teapot|torusN|FILE]\n",
                     argv[0]);
        return 2;
    }
    std::unique_ptr<AppState> app = MakeBenchApp(o.object, o.mode);
    if (!app) return 1;
    if (!o.write.empty()) {
        Mesh& m = app->scene.mesh;
        std::string reason;
        if (!WriteExchangeFile(o.write, {m.VertexArray.data(), m.VertexCount}, {m.FaceArray.data(), m.FaceCount}, reason)) {
            std::fprintf(stderr, "%s: %s\n", o.write.c_str(), reason.c_str());
            return 1;
        }
        std::printf("%s: %u vertices, %u triangles\n", o.write.c_str(), m.VertexCount, m.FaceCount);
        return 0;
    }
    const ViewGeometry& g = app->view.geometry;

    GlScene scene;
    scene.mesh = &app->scene.mesh;
    scene.maps = &app->scene.maps;
    scene.width = g.ViewWidth;
    scene.height = g.ViewHeight;
    scene.scale = app->view.ViewScale;
    scene.centreX = static_cast<float>(g.ViewCentre[0]);
    scene.centreY = static_cast<float>(g.ViewCentre[1]);
    std::string error;
    GlRenderer* gl = CreateGlRenderer(scene, o.mode == 15 ? GlLighting::PerPixel : GlLighting::PerVertex, o.threads, error);
    if (!gl) {
        std::fprintf(stderr, "llvmpipe: %s\n", error.c_str());
        return 1;
    }
    const std::string renderer = GlRendererName(gl);

    WorkerPool pool(o.threads);
    auto ours = [&](int frame) {
        app->view.AngleY = frame % 256;
        DrawFrame(*app, pool);
    };
    auto theirs = [&](int frame) { DrawGlFrame(gl, app->view.AngleX, frame % 256, 0); };

    // Same framing: the lit pixels of one frame, drawn by both.
    ours(0);
    theirs(0);
    const size_t pixels = static_cast<size_t>(g.ViewWidth) * g.ViewHeight;
    const size_t litOurs = LitPixels(app->view.buffers.ViewImage.data(), pixels);
    const std::vector<uint32_t> glImage = ReadGlFrame(gl);
    const size_t litTheirs = LitPixels(glImage.data(), pixels);

    // Each side's threads leave the scheduler believing their processors
    // busy for a while after they stop, which slows whichever side runs
    // next; so each timed block follows untimed frames of its own side.
    auto settle = [](auto&& draw) {
        const double until = Seconds() + WarmUpSeconds;
        for (int f = 0; Seconds() < until; ++f) draw(f);
    };
    std::vector<double> timesOurs, timesTheirs;
    for (int run = 0; run < o.runs; ++run) {
        settle(ours);
        double t0 = Seconds();
        for (int f = 0; f < o.frames; ++f) ours(f);
        timesOurs.push_back((Seconds() - t0) * 1000.0 / o.frames);
        if (o.oursOnly) continue;
        settle(theirs);
        t0 = Seconds();
        for (int f = 0; f < o.frames; ++f) theirs(f);
        timesTheirs.push_back((Seconds() - t0) * 1000.0 / o.frames);
    }
    if (timesTheirs.empty()) timesTheirs.push_back(0.0);
    DestroyGlRenderer(gl);

    const double a = Median(timesOurs), b = Median(timesTheirs);
    std::printf("mesh: %u vertices, %u triangles; view %d x %d; lit pixels %zu (ours) %zu (llvmpipe, %s)\n",
                app->scene.mesh.VertexCount, app->scene.mesh.FaceCount, g.ViewWidth, g.ViewHeight, litOurs, litTheirs,
                renderer.c_str());
    std::printf("mode %d, %d threads: quorvane %.3f ms, llvmpipe %.3f ms per frame (median of %d runs of %d frames); "
                "llvmpipe / quorvane = %.2f\n",
                o.mode, o.threads, a, b, o.runs, o.frames, b / a);
    return 0;
}
