// Where a frame's time goes as threads are added: each thread count's frames
// drawn in turn in one process (so that all see the same machine), every
// item timed by the scheduler. Per frame it reports the time on the calling
// thread outside the pool (plans, set-up, the record), and per phase its
// wall time and the share of its threads' time spent not running items
// (waking, waiting at the join, the last round's tail), with the items' own
// waits for the earlier items they read; then the speed-up between the
// thread counts and the serial fraction it implies. The items of a chained
// phase start before the phase before has ended, so its wall counts from
// that phase's last item; the frame's idle share is the whole waking's.
//
//   quorvane_scaling [--object OBJECT] [--mode N] [--threads 1,8,15] [--tiles RxC,...] [--frames K]
//                    [--runs R] [--trace] [--ceiling]
//
// OBJECT is one of bench/bench_objects.h's (the 64k sphere unless given).
// --tiles draws every thread count with each tile shape in turn, rows by
// columns (0x0: the frame's own choice, the default), so that shapes are
// compared side by side in one process. --ceiling times instead two loops
// that share out perfectly, one of arithmetic alone and one that writes and
// reads a view's image and depth, at each thread count: what the machine
// itself gives as threads are added.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame.h"
#include "bench/bench_objects.h"
#include "pipeline/face_bins.h"
#include "pipeline/frame_driver.h"
#include "pipeline/scheduler.h"
#include "platform/workers.h"

namespace {

struct Options {
    std::string object = "sphere64000";
    int mode = 2;
    std::vector<int> threads = {8, 15};
    std::vector<TileShape> tiles = {TileShape{}};
    int frames = 200;
    int runs = 5;
    bool trace = false;  // every item of each series' last frame
    bool ceiling = false;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--trace") {
            o.trace = true;
            continue;
        }
        if (a == "--ceiling") {
            o.ceiling = true;
            continue;
        }
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) return false;
        ++i;
        if (a == "--object") {
            o.object = v;
        } else if (a == "--mode") {
            o.mode = std::atoi(v);
        } else if (a == "--frames") {
            o.frames = std::atoi(v);
        } else if (a == "--runs") {
            o.runs = std::atoi(v);
        } else if (a == "--tiles") {
            o.tiles.clear();
            std::stringstream list(v);
            for (std::string n; std::getline(list, n, ',');) {
                TileShape t;
                if (std::sscanf(n.c_str(), "%dx%d", &t.rows, &t.columns) != 2 || t.rows < 0 || t.columns < 0)
                    return false;
                o.tiles.push_back(t);
            }
        } else if (a == "--threads") {
            o.threads.clear();
            std::stringstream list(v);
            for (std::string n; std::getline(list, n, ',');) o.threads.push_back(std::atoi(n.c_str()));
        } else {
            return false;
        }
    }
    for (int n : o.threads)
        if (n < 1 || n > MaxPoolWorkers) return false;
    return !o.threads.empty() && !o.tiles.empty() && o.mode >= 0 && o.mode < RenderModeCount && o.frames > 0 && o.runs > 0;
}

// One phase of one frame.
struct PhaseCost {
    double wall = 0;   // from the end of the phase before (or the ringing) to its last item's end
    double busy = 0;   // its items' time, all threads, less their waits
    double waited = 0;  // within its items, for the earlier items they read (chained phases)
    double wake = 0;   // first phase: from the ringing to the last thread's first item
    int threads = 0;
    int ran = 0;  // threads that ran an item of it
};

struct FrameCost {
    double frame = 0, serial = 0;
    double binned = 0;  // faces (edges, vertices) in the tiles' lists: each is set up once per tile
    double busy = 0;    // tiles with any
    std::vector<PhaseCost> phases;  // of every waking, in order
    // The first waking's threads' time not spent on items' work, phases
    // overlapping or not: waking, joins, waits within items, the last round.
    double idle = 0;
};

FrameCost Cost(const FrameTiming& t, std::vector<std::string>* names) {
    FrameCost c;
    c.frame = t.frame;
    c.serial = t.frame;
    const int used = std::min(t.used.load(), static_cast<int>(t.items.size()));
    for (size_t w = 0; w < t.wakings.size(); ++w) {
        const WakingTime& waking = t.wakings[w];
        c.serial -= waking.end - waking.start;
        double phaseStart = waking.start;
        for (int k = 0; k < waking.phases; ++k) {
            PhaseCost p;
            p.threads = waking.threads;
            double end = phaseStart;
            std::map<int, double> firstStart;
            for (int i = 0; i < used; ++i) {
                const ItemTime& item = t.items[i];
                if (item.waking != static_cast<short>(w) || item.phase != k) continue;
                p.busy += item.end - item.start - item.waited;
                p.waited += item.waited;
                end = std::max(end, item.end);
                auto [at, fresh] = firstStart.try_emplace(item.slot, item.start);
                if (!fresh) at->second = std::min(at->second, item.start);
            }
            p.ran = static_cast<int>(firstStart.size());
            if (k == 0)
                for (const auto& [slot, start] : firstStart) p.wake = std::max(p.wake, start - waking.start);
            p.wall = end - phaseStart;
            phaseStart = end;
            c.phases.push_back(p);
            if (names && names->size() < c.phases.size()) names->push_back(waking.names[k]);
        }
        // What is left of the waking after its last item: the caller's
        // look at the count.
        if (!c.phases.empty()) c.phases.back().wall += waking.end - phaseStart;
        if (w == 0 && waking.end > waking.start) {
            double work = 0;
            for (size_t k = c.phases.size() - waking.phases; k < c.phases.size(); ++k) work += c.phases[k].busy;
            c.idle = 1.0 - work / (waking.threads * (waking.end - waking.start));
        }
    }
    return c;
}

// Slot by slot: each item's phase, start and length, microseconds.
void Trace(const FrameTiming& t, int threads) {
    std::printf("%d threads, one frame of %.0f us:\n", threads, t.frame * 1e6);
    const int used = std::min(t.used.load(), static_cast<int>(t.items.size()));
    std::vector<ItemTime> items(t.items.begin(), t.items.begin() + used);
    std::sort(items.begin(), items.end(), [](const ItemTime& a, const ItemTime& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.start < b.start;
    });
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 0 || items[i].slot != items[i - 1].slot) std::printf("%s  slot %2d:", i ? "\n" : "", items[i].slot);
        std::printf(" %d:%d@%.0f+%.0f", items[i].waking, items[i].phase, items[i].start * 1e6,
                    (items[i].end - items[i].start) * 1e6);
    }
    std::printf("\n");
    for (const WakingTime& w : t.wakings) std::printf("  waking %.0f .. %.0f\n", w.start * 1e6, w.end * 1e6);
}

struct Series {
    int threads;
    TileShape tiles;
    std::unique_ptr<WorkerPool> pool;
    std::vector<FrameCost> frames;
    std::vector<double> wall;  // per frame, of each timed block
};

// Items as many and as long as a frame's: 240 of about 20 us each.
constexpr int CeilingItems = 240;

uint64_t Arithmetic(uint64_t x) {
    for (int i = 0; i < 8000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

void Ceiling(const Options& o) {
    // The 64k sphere's view: 1520 x 980, image and depth.
    const size_t pixels = size_t{1520} * 980 * 2;
    std::vector<uint32_t> memory(pixels, 1);
    std::vector<uint64_t> sink(CeilingItems);
    const size_t share = pixels / CeilingItems;
    auto arithmetic = [&](int i) { sink[i] = Arithmetic(static_cast<uint64_t>(i)); };
    auto touching = [&](int i) {
        uint32_t* p = memory.data() + i * share;
        uint64_t sum = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (size_t k = 0; k < share; ++k) {
                p[k] = p[k] * 3 + static_cast<uint32_t>(pass);
                sum += p[k];
            }
        sink[i] = sum;
    };
    struct Loop {
        const char* name;
        std::function<void(int)> job;
    };
    const Loop loops[] = {{"arithmetic", arithmetic}, {"memory", touching}};
    std::vector<std::unique_ptr<WorkerPool>> pools;
    for (int n : o.threads) pools.push_back(std::make_unique<WorkerPool>(n));
    for (const Loop& loop : loops) {
        std::vector<std::vector<double>> times(pools.size());
        for (int run = 0; run < o.runs; ++run)
            for (size_t p = 0; p < pools.size(); ++p) {
                for (int warm = 0; warm < 20; ++warm) pools[p]->ParallelFor(CeilingItems, loop.job);
                for (int f = 0; f < o.frames; ++f) {
                    const double t0 = Seconds();
                    pools[p]->ParallelFor(CeilingItems, loop.job);
                    times[p].push_back(Seconds() - t0);
                }
            }
        std::printf("%s loop, %d items:", loop.name, CeilingItems);
        for (size_t p = 0; p < pools.size(); ++p) std::printf("  %d threads %.3f ms", o.threads[p], 1000 * Median(times[p]));
        std::printf("\n");
        for (size_t p = 0; p + 1 < pools.size(); ++p)
            std::printf("    %d -> %d threads: %.2fx\n", o.threads[p], o.threads[p + 1],
                        Median(times[p]) / Median(times[p + 1]));
    }
    uint64_t all = 0;
    for (uint64_t v : sink) all ^= v;
    if (all == 42) std::printf(" \n");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--object OBJECT] [--mode N] [--threads 1,8,15] [--tiles RxC,...] [--frames K] [--runs R] "
                     "[--trace] [--ceiling]\n", argv[0]);
        return 2;
    }
    if (o.ceiling) {
        Ceiling(o);
        return 0;
    }
    std::unique_ptr<AppState> app = MakeBenchApp(o.object, o.mode);
    if (!app) return 1;
    FrameTiming timing;
    std::vector<Series> series;
    for (const TileShape& t : o.tiles)
        for (int n : o.threads) series.push_back({n, t, std::make_unique<WorkerPool>(n), {}, {}});
    std::vector<std::string> names;
    int angle = 0;
    for (int run = 0; run < o.runs; ++run) {
        for (Series& s : series) {
            app->view.tiles = s.tiles;
            // A quarter second of untimed frames first: the threads of the
            // series before leave their processors looking busy for a while.
            app->view.memory.timing = nullptr;
            for (const double until = Seconds() + 0.25; Seconds() < until;) {
                app->view.AngleY = angle++ % 256;
                DrawFrame(*app, *s.pool);
            }
            app->view.memory.timing = &timing;
            const double t0 = Seconds();
            for (int f = 0; f < o.frames; ++f) {
                app->view.AngleY = angle++ % 256;
                DrawFrame(*app, *s.pool);
                s.frames.push_back(Cost(timing, &names));
                const FaceBins& bins = app->view.memory.scratch.bins;
                size_t binned = 0, busy = 0;
                for (int k = 0; k < bins.tiles; ++k) {
                    size_t n = 0;
                    ForBandFaces(bins, k, [&](const uint32_t*, uint32_t count) { n += count; });
                    binned += n;
                    busy += n > 0;
                }
                s.frames.back().binned = static_cast<double>(binned);
                s.frames.back().busy = static_cast<double>(busy);
            }
            if (o.trace && run + 1 == o.runs) Trace(timing, s.threads);
            app->view.tiles = TileShape{};
            s.wall.push_back((Seconds() - t0) / o.frames);
        }
    }
    app->view.memory.timing = nullptr;

    const Mesh& mesh = app->scene.mesh;
    std::printf("%s: %u vertices, %u triangles; mode %d; %d runs of %d frames; medians per frame, ms\n",
                o.object.c_str(), mesh.VertexCount, mesh.FaceCount, o.mode, o.runs, o.frames);
    for (const Series& s : series) {
        auto median = [&](auto&& of) {
            std::vector<double> v;
            for (const FrameCost& c : s.frames) v.push_back(of(c));
            return Median(v);
        };
        std::printf("%2d threads", s.threads);
        if (o.tiles.size() > 1 || s.tiles.rows || s.tiles.columns)
            std::printf(", tiles %dx%d", s.tiles.rows, s.tiles.columns);
        std::printf(": frame %.3f (blocks %.3f), outside the pool %.3f; binned %.0f in %.0f tiles; idle %.1f %%\n",
                    1000 * median([](const FrameCost& c) { return c.frame; }), 1000 * Median(s.wall),
                    1000 * median([](const FrameCost& c) { return c.serial; }),
                    median([](const FrameCost& c) { return c.binned; }), median([](const FrameCost& c) { return c.busy; }),
                    100 * median([](const FrameCost& c) { return c.idle; }));
        const size_t phases = s.frames.empty() ? 0 : s.frames.front().phases.size();
        for (size_t k = 0; k < phases && k < names.size(); ++k) {
            auto at = [k](const FrameCost& c) { return k < c.phases.size() ? c.phases[k] : PhaseCost{}; };
            const double wall = 1000 * median([&](const FrameCost& c) { return at(c).wall; });
            const double busy = 1000 * median([&](const FrameCost& c) { return at(c).busy; });
            const double idle = median([&](const FrameCost& c) {
                const PhaseCost p = at(c);
                return p.wall > 0 ? 1.0 - p.busy / (p.threads * p.wall) : 0.0;
            });
            const double ran = median([&](const FrameCost& c) { return at(c).ran; });
            const double waited = 1000 * median([&](const FrameCost& c) { return at(c).waited; });
            std::printf("    %-28s wall %.3f  items %.3f  waited %.3f  idle %4.1f %%  threads %4.1f", names[k].c_str(), wall,
                        busy, waited, 100 * idle, ran);
            const double wake = 1000 * median([&](const FrameCost& c) { return at(c).wake; });
            if (wake > 0) std::printf("  last thread's first item after %.3f", wake);
            std::printf("\n");
        }
    }
    // Karp-Flatt: the serial fraction that would give the measured speed-up.
    for (size_t a = 0; a + 1 < series.size(); ++a) {
        const Series &x = series[a], &y = series[a + 1];
        if (x.tiles.rows != y.tiles.rows || x.tiles.columns != y.tiles.columns) continue;
        auto frameMedian = [](const Series& s) {
            std::vector<double> v;
            for (const FrameCost& c : s.frames) v.push_back(c.frame);
            return Median(v);
        };
        const double tx = frameMedian(x), ty = frameMedian(y);
        const double speedup = tx / ty, p = static_cast<double>(y.threads) / x.threads;
        std::printf("%d -> %d threads: %.2fx (blocks %.2fx); serial fraction implied %.3f\n", x.threads, y.threads,
                    speedup, Median(x.wall) / Median(y.wall), p > 1 ? (1 / speedup - 1 / p) / (1 - 1 / p) : 0.0);
    }
    return 0;
}
