/*
 * Times reading a large OBJ file in two ways: through ImportWithLibrary, or through
 * ExtractLibraryModel followed by JoinCoincidentCorners. The benchmark argument chooses the way.
 * Both read the same temporary file, which is written once on first use and removed when the
 * program exits.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/library.h"

namespace {

// A height field of 1000 x 500 quads, as 1,000,000 triangles over 501,501
// shared vertices: a good OBJ of a million triangles.
struct MillionObj {
    std::string path;
    MillionObj() {
        // The process id keeps benchmark programs running at the same time from overwriting each
        // other's file.
        path = (std::filesystem::temp_directory_path() / ("quorvane_bench_" + std::to_string(getpid()) + ".obj")).string();
        FILE* f = std::fopen(path.c_str(), "w");
        constexpr int W = 1000, H = 500;
        // Both bounds are inclusive because 1000 x 500 quads need 1001 x 501 corners.
        for (int j = 0; j <= H; ++j)
            for (int i = 0; i <= W; ++i) {
                const double x = double(i) / W, y = double(j) / H;
                std::fprintf(f, "v %.6f %.6f %.6f\n", x, y, 0.05 * std::sin(6.28 * x) * std::cos(6.28 * y));
            }
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i) {
                // OBJ numbers vertices from 1, and each row holds W + 1 of them. The first quad
                // has a = 1, b = 2, c = 1003 and d = 1002, split along a to c.
                const int a = j * (W + 1) + i + 1, b = a + 1, c = a + W + 2, d = a + W + 1;
                std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
            }
        std::fclose(f);
    }
    ~MillionObj() { std::filesystem::remove(path); }
};

const std::string& Million() {
    static const MillionObj file;
    return file.path;
}

// Through the child process, its answer checked; against the same reading
// in this process, as the program did before the fence.
void BM_MillionTriangleObj(benchmark::State& state) {
    const bool fenced = state.range(0) == 1;
    // Fetched before the loop so that writing the file is not timed.
    const std::string& path = Million();
    size_t triangles = 0;
    for (auto _ : state) {
        TriangleSet set;
        std::string reason;
        if (fenced) {
            if (!ImportWithLibrary(path, set, reason)) state.SkipWithError(reason.c_str());
        } else {
            LibraryModel model;
            if (!ExtractLibraryModel(path, model, reason)) state.SkipWithError(reason.c_str());
            set = std::move(model.set);
            // Joining is part of the timed work here.
            JoinCoincidentCorners(set, std::vector<bool>(model.joinable.begin(), model.joinable.end()));
        }
        triangles = set.triangles.size();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
// Real time is measured because this process's CPU time would leave out work done in a child
// process.
BENCHMARK(BM_MillionTriangleObj)->ArgName("fenced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
