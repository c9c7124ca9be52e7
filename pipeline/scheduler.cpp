/*
 * Gathers a frame's passes into phases and hands several phases to the pool in one waking.
 * RunPasses plans the passes in list order; a pass with items joins the phase before it or opens a
 * new one, and some passes first make the gathered phases run. The phases and their thread limit
 * are shared by that loop and its run step, which empties them again. Chained items block in
 * AwaitDone, whose waits a timed frame charges to the item they fell in.
 */
#include "pipeline/scheduler.h"

#include <algorithm>

#include "pipeline/frame_state.h"
#include "platform/platform.h"
#include "platform/workers.h"

namespace {

double Now() { return platform::MonotonicSeconds(); }

// Caps the list of passes too, so one phase has room for them all.
constexpr int MaxPasses = 16;

struct Phase {
    Grain grain;
    int items;
    bool chained;
    int members;
    const Pass* passes[MaxPasses];
};

}  // namespace

// This thread's waits for chained items so far, for a timed frame.
thread_local double waitedHere = 0;

// The acquire load pairs with MarkDone's release, so what the item wrote before it was marked is
// visible on return.
float AwaitDone(const std::atomic<bool>& done) {
    if (done.load(std::memory_order_acquire)) return 0;
    const double start = Now();
    AwaitRunning([&] { return done.load(std::memory_order_acquire); });
    const double waited = Now() - start;
    waitedHere += waited;
    return static_cast<float>(waited);
}

void RunPasses(FrameState& s, const Pass* const* passes, int count) {
    Phase phases[MaxPhases];
    int pending = 0, threads = 0;
    auto run = [&] {
        if (pending == 0) return;
        int items[MaxPhases];
        uint32_t chained = 0;
        for (int k = 0; k < pending; ++k) {
            items[k] = phases[k].items;
            // Bit k stands for phase k: phases 0 and 2 chained give 5.
            if (phases[k].chained) chained |= 1u << k;
        }
        FrameTiming* timing = s.timing;
        if (!timing) {
            s.pool.RunPhasesOnSlots(items, pending, [&](int phase, int item, int slot) {
                const Phase& p = phases[phase];
                for (int m = 0; m < p.members; ++m) p.passes[m]->item(s, item, slot);
            }, threads, chained);
        } else {
            const short waking = static_cast<short>(timing->wakings.size());
            int total = 0;
            for (int k = 0; k < pending; ++k) total += items[k];
            const int limit = threads > 0 ? std::min(threads, s.pool.Workers()) : s.pool.Workers();
            WakingTime w{0, 0, std::min(limit, total), pending, {}};
            for (int k = 0; k < pending; ++k)
                for (int m = 0; m < phases[k].members; ++m)
                    w.names[k] += std::string(m ? "+" : "") + phases[k].passes[m]->name;
            w.start = Now() - timing->origin;
            s.pool.RunPhasesOnSlots(items, pending, [&](int phase, int item, int slot) {
                const double start = Now() - timing->origin, waitedBefore = waitedHere;
                const Phase& p = phases[phase];
                for (int m = 0; m < p.members; ++m) p.passes[m]->item(s, item, slot);
                // Threads claim entries from a shared counter; it runs on past the vector's size,
                // and those items go unrecorded.
                const int at = timing->used.fetch_add(1, std::memory_order_relaxed);
                if (at < static_cast<int>(timing->items.size()))
                    timing->items[at] = {waking, static_cast<short>(phase), static_cast<short>(slot), start,
                                         Now() - timing->origin, waitedHere - waitedBefore};
            }, threads, chained);
            w.end = Now() - timing->origin;
            timing->wakings.push_back(w);
        }
        pending = 0;
        threads = 0;
    };
    for (int k = 0; k < count && k < MaxPasses; ++k) {
        const Pass& pass = *passes[k];
        if (pass.waits) run();
        const int items = pass.plan ? pass.plan(s) : 0;
        if (items <= 0 || !pass.item) continue;
        const bool chained = pass.chained && pass.chained(s);
        // Only the latest phase can be joined, which keeps the list order. Two band passes of 12
        // items become one phase of 12, unless their thread limits differ.
        if (pending > 0 && phases[pending - 1].grain == pass.grain && phases[pending - 1].items == items &&
            threads == pass.threads) {
            Phase& last = phases[pending - 1];
            last.passes[last.members++] = &pass;
            // One member that needs the phase before ended holds back the whole phase.
            last.chained = last.chained && chained;
            continue;
        }
        // A waking has a single thread limit.
        if (pending == MaxPhases || (pending > 0 && threads != pass.threads)) run();
        phases[pending] = {pass.grain, items, chained, 1, {&pass}};
        threads = pass.threads;
        ++pending;
    }
    run();
}
