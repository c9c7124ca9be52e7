#include "pipeline/scheduler.h"

#include "pipeline/frame_state.h"
#include "platform/workers.h"

namespace {

constexpr int MaxPasses = 16;

struct Phase {
    Grain grain;
    int items;
    int members;
    const Pass* passes[MaxPasses];
};

}  // namespace

void RunPasses(FrameState& s, const Pass* const* passes, int count) {
    Phase phases[MaxPhases];
    int pending = 0, threads = 0;
    auto run = [&] {
        if (pending == 0) return;
        int items[MaxPhases];
        for (int k = 0; k < pending; ++k) items[k] = phases[k].items;
        s.pool.RunPhasesOnSlots(items, pending, [&](int phase, int item, int slot) {
            const Phase& p = phases[phase];
            for (int m = 0; m < p.members; ++m) p.passes[m]->item(s, item, slot);
        }, threads);
        pending = 0;
        threads = 0;
    };
    for (int k = 0; k < count && k < MaxPasses; ++k) {
        const Pass& pass = *passes[k];
        if (pass.waits) run();
        const int items = pass.plan ? pass.plan(s) : 0;
        if (items <= 0 || !pass.item) continue;
        if (pending > 0 && phases[pending - 1].grain == pass.grain && phases[pending - 1].items == items &&
            threads == pass.threads) {
            Phase& last = phases[pending - 1];
            last.passes[last.members++] = &pass;
            continue;
        }
        if (pending == MaxPhases || (pending > 0 && threads != pass.threads)) run();
        phases[pending] = {pass.grain, items, 1, {&pass}};
        threads = pass.threads;
        ++pending;
    }
    run();
}
