// What a frame costs beyond its pixels. Spheres of rising triangle counts,
// each at three screen sizes, give by least squares
// T = P + a * rows + b * faces + c * area for a mode and a thread count
// (rows: the rows the triangles walk, faces: the triangles drawn, area: the
// pixels their spans cover). At one size rows and faces grow together and
// the fit cannot tell them apart; shrinking a sphere keeps its faces and
// cuts its rows by the size and its area by the square. A rectangle over
// the whole view gives the cost of a pixel, and an object's floor is its
// visible pixels at that cost plus the clear of the rectangle it covers.
//
//   quorvane_rowcost [--modes 2,15] [--threads 1,2] [--frames K] [--runs R] [--only OBJECT]
//
// Every figure is a median of R runs of K frames, the objects interleaved
// run by run so that all of them see the same machine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame.h"
#include "bench/bench_objects.h"
#include "maps/prepare.h"
#include "mesh/derived.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"
#include "raster/fill.h"

namespace {

struct Options {
    std::vector<int> modes = {2, 15};
    std::vector<int> threads = {1, 2};
    int frames = 64;
    int runs = 7;
    std::string only;  // one object alone, for a profile
};

std::vector<int> List(const char* text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return out;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) return false;
        ++i;
        if (a == "--modes") o.modes = List(v);
        else if (a == "--threads") o.threads = List(v);
        else if (a == "--frames") o.frames = std::atoi(v);
        else if (a == "--runs") o.runs = std::atoi(v);
        else if (a == "--only") o.only = v;
        else return false;
    }
    auto inRange = [](const std::vector<int>& v, int lo, int hi) {
        return !v.empty() && std::all_of(v.begin(), v.end(), [&](int x) { return x >= lo && x <= hi; });
    };
    return inRange(o.modes, 0, RenderModeCount - 1) && inRange(o.threads, 1, 64) && o.frames > 0 && o.runs > 0;
}

// Two triangles over the whole view, facing it, not turned.
bool MakeViewRectangle(Mesh& mesh, float halfWidth) {
    if (!AllocateMesh(mesh, 4, 2)) return false;
    mesh.VertexArray[0] = {-halfWidth, -1.0f, 0};
    mesh.VertexArray[1] = {halfWidth, -1.0f, 0};
    mesh.VertexArray[2] = {halfWidth, 1.0f, 0};
    mesh.VertexArray[3] = {-halfWidth, 1.0f, 0};
    mesh.FaceArray[0] = {0, 1, 2};
    mesh.FaceArray[1] = {0, 2, 3};
    return true;
}

struct Subject {
    std::string name;
    std::unique_ptr<AppState> app;
    bool turns = true;
    // Means over one run's frames, counted untimed.
    double rows = 0, faces = 0, area = 0, pixels = 0, clearMs = 0;
    std::vector<double> times;
};

// The objects as the llvmpipe comparison draws them, "NAME/k" at 1/k of
// the size; the rectangle facing the view, not turned.
std::unique_ptr<AppState> MakeApp(const std::string& object, int mode, bool& turns) {
    turns = object != "rectangle";
    if (turns) {
        const size_t slash = object.find('/');
        auto app = MakeBenchApp(object.substr(0, slash), mode);
        if (app && slash != std::string::npos) app->view.ViewScale /= std::max(1, std::atoi(object.c_str() + slash + 1));
        return app;
    }
    auto app = std::make_unique<AppState>();
    app->view.geometry = ComputeViewGeometry(1920, 1080);
    if (!ReserveViewBuffers(app->view.buffers, app->view.geometry)) return nullptr;
    const ViewGeometry& g = app->view.geometry;
    app->view.ViewScale = static_cast<float>(g.ViewHeight / 2);
    if (!MakeViewRectangle(app->scene.mesh, static_cast<float>(g.ViewWidth) / g.ViewHeight)) return nullptr;
    RebuildDerived(app->scene.mesh, TexMapping::PlanarXY);
    PrepareMaps(app->scene.maps, BumpSource::Random);
    app->panel.button(BtnDrawModel).current = static_cast<uint8_t>(mode);
    return app;
}

void Frame(Subject& s, WorkerPool& pool, int frame) {
    if (s.turns) s.app->view.AngleY = frame % 256;
    DrawFrame(*s.app, pool);
}

// The rows every triangle walks inside the view, from the frame's own
// screen points, and the pixels left lit with their bounding rectangle.
void Count(Subject& s, int& left, int& top, int& right, int& bottom) {
    const AppState& app = *s.app;
    const ViewGeometry& g = app.view.geometry;
    const Mesh& mesh = app.scene.mesh;
    const std::vector<VertexSetup>& v = app.view.memory.scratch.vertices;
    double rows = 0, area = 0;
    if (v.size() >= mesh.VertexCount) {
        for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
            const Face& face = mesh.FaceArray[f];
            const PackedPoint pa = v[face.a].point, pb = v[face.b].point, pc = v[face.c].point;
            const int a = PointRow(pa), b = PointRow(pb), c = PointRow(pc);
            const int y0 = std::max(std::min({a, b, c}), 0), y2 = std::min(std::max({a, b, c}), static_cast<int>(g.ViewHeight));
            rows += std::max(0, y2 - y0);
            // The objects stay inside the view, so the whole face is walked.
            const double cross = static_cast<double>(PointColumn(pb) - PointColumn(pa)) * (c - a) -
                                 static_cast<double>(PointColumn(pc) - PointColumn(pa)) * (b - a);
            area += 0.5 * std::abs(cross);
        }
    }
    s.rows += rows;
    s.area += area;
    s.faces += mesh.FaceCount;
    const uint32_t* image = app.view.buffers.ViewImage.data();
    size_t lit = 0;
    for (int y = 0; y < g.ViewHeight; ++y)
        for (int x = 0; x < g.ViewWidth; ++x)
            if (image[static_cast<size_t>(y) * g.ViewWidth + x] & 0x00FFFFFF) {
                ++lit;
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    s.pixels += static_cast<double>(lit);
}

// An image and a depth word for every pixel of the rectangle, as a clear
// writes them.
double ClearMs(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    std::vector<uint32_t> image(static_cast<size_t>(width) * height), depth(image.size());
    std::vector<double> t;
    for (int run = 0; run < 31; ++run) {
        const double t0 = Seconds();
        for (int y = 0; y < height; ++y) {
            Fill32(image.data() + static_cast<size_t>(y) * width, width, 0);
            Fill32(depth.data() + static_cast<size_t>(y) * width, width, 0x7FFFFFFF);
        }
        t.push_back((Seconds() - t0) * 1000.0);
    }
    return Median(t);
}

// Least squares for T = P + a * rows + b * faces + c * area, the figures
// in that order.
bool Fit(const std::vector<const Subject*>& s, double (&out)[4]) {
    constexpr int N = 4;
    double m[N][N + 1] = {};
    for (const Subject* x : s) {
        const double row[N] = {1.0, x->rows, x->faces, x->area}, t = Median(x->times);
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) m[i][j] += row[i] * row[j];
            m[i][N] += row[i] * t;
        }
    }
    for (int c = 0; c < N; ++c) {
        int pivot = c;
        for (int r = c + 1; r < N; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        if (m[pivot][c] == 0) return false;
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < N; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k <= N; ++k) m[r][k] -= f * m[c][k];
        }
    }
    for (int i = 0; i < N; ++i) out[i] = m[i][N] / m[i][i];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s [--modes 2,15] [--threads 1,2] [--frames K] [--runs R] [--only OBJECT]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> names;
    for (const char* size : {"", "/2", "/4"})
        for (const char* sphere : {"sphere1024", "sphere4096", "sphere16384", "sphere65536"})
            names.push_back(std::string(sphere) + size);
    names.push_back("teapot");
    names.push_back("rectangle");
    if (!o.only.empty()) names = {o.only};
    // teapot and 64k sphere frame times by mode and threads, for the
    // comparison at the end.
    std::vector<std::vector<double>> teapot(o.modes.size()), large(o.modes.size());
    for (size_t mi = 0; mi < o.modes.size(); ++mi) {
        const int mode = o.modes[mi];
        for (int threads : o.threads) {
            WorkerPool pool(threads);
            std::vector<Subject> subjects;
            for (const std::string& name : names) {
                Subject s;
                s.name = name;
                s.app = MakeApp(name, mode, s.turns);
                if (!s.app) {
                    std::fprintf(stderr, "cannot make %s\n", name.c_str());
                    return 1;
                }
                int left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
                for (int f = 0; f < o.frames; ++f) {
                    Frame(s, pool, f);
                    Count(s, left, top, right, bottom);
                }
                s.rows /= o.frames, s.faces /= o.frames, s.area /= o.frames, s.pixels /= o.frames;
                s.clearMs = ClearMs(right - left, bottom - top);
                subjects.push_back(std::move(s));
            }
            for (int run = 0; run < o.runs; ++run) {
                for (Subject& s : subjects) {
                    for (int f = 0; f < 4; ++f) Frame(s, pool, f);  // its own data back in the caches
                    const double t0 = Seconds();
                    for (int f = 0; f < o.frames; ++f) Frame(s, pool, f);
                    s.times.push_back((Seconds() - t0) * 1000.0 / o.frames);
                }
            }
            std::printf("mode %d, %d thread%s (medians of %d runs of %d frames):\n", mode, threads, threads > 1 ? "s" : "",
                        o.runs, o.frames);
            for (const Subject& s : subjects)
                std::printf("  %-14s %8.3f ms  rows %9.0f  faces %8.0f  area %9.0f  lit pixels %8.0f\n", s.name.c_str(),
                            Median(s.times), s.rows, s.faces, s.area, s.pixels);
            std::vector<const Subject*> fitted;
            for (const Subject& s : subjects)
                if (s.name.rfind("sphere", 0) == 0) fitted.push_back(&s);
            double fit[4];
            if (fitted.size() < 4 || !Fit(fitted, fit)) {
                std::printf("  no fit\n");
                continue;
            }
            const double p = fit[0], a = fit[1], b = fit[2];
            std::printf("  spheres: T = %.3f ms + %.1f ns a row + %.1f ns a triangle + %.3f ns a pixel walked\n", p,
                        a * 1e6, b * 1e6, fit[3] * 1e6);
            // How far the fit misses a sphere says how far to trust it.
            double worst = 0;
            for (const Subject* x : fitted) {
                const double t = Median(x->times);
                worst = std::max(worst, std::abs(p + a * x->rows + b * x->faces + fit[3] * x->area - t) / t);
            }
            std::printf("  the fit misses a sphere by at most %.1f%%\n", 100.0 * worst);
            const Subject& rect = subjects.back();
            const double pixelNs = (Median(rect.times) - rect.clearMs - a * rect.rows - b * rect.faces) / rect.pixels * 1e6;
            std::printf("  a pixel: %.3f ns (the whole-view rectangle, less its clear, rows and triangles)\n", pixelNs);
            for (const Subject& s : subjects) {
                if (s.name != "teapot" && s.name != "sphere65536") continue;
                const double floorMs = s.pixels * pixelNs * 1e-6 + s.clearMs;
                const double t = Median(s.times);
                std::printf("  %-12s floor %.3f ms (pixels %.3f + clear %.3f): frame / floor = %.2f; rows %.0f%% of the "
                            "frame, triangles %.0f%%\n",
                            s.name.c_str(), floorMs, s.pixels * pixelNs * 1e-6, s.clearMs, t / floorMs,
                            100.0 * a * s.rows / t, 100.0 * b * s.faces / t);
                (s.name == "teapot" ? teapot : large)[mi].push_back(t);
            }
        }
    }
    for (size_t mi = 1; mi < o.modes.size(); ++mi)
        for (size_t ti = 0; ti < o.threads.size() && ti < teapot[0].size() && ti < teapot[mi].size(); ++ti)
            std::printf("mode %d / mode %d, %d thread%s: teapot %.2f, 64k sphere %.2f\n", o.modes[0], o.modes[mi],
                        o.threads[ti], o.threads[ti] > 1 ? "s" : "", teapot[0][ti] / teapot[mi][ti],
                        large[0][ti] / large[mi][ti]);
    return 0;
}
