#include <chrono>

#include "pipeline/frame_state.h"
#include "pipeline/passes.h"

namespace {

int Plan(FrameState& s) { return s.deferred ? s.bands : 0; }

// Runs right after the same band's draw, on its thread, so the slot's shade
// buffer holds that band.
void Item(FrameState& s, int item, int slot) {
    const auto began = std::chrono::steady_clock::now();
    ResolveBand(s.in, s.Band(item), s.scratch.shade[slot]);
    s.scratch.bandCost[s.Tile(item)] +=
        std::chrono::duration<float>(std::chrono::steady_clock::now() - began).count();
}

// It follows its own band's draw.
bool Chained(const FrameState&) { return true; }

}  // namespace

const Pass pass::Resolve = {"resolve", Grain::Bands, false, Plan, Item, 0, Chained};
