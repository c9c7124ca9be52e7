#include <chrono>
#include <cstring>

#include "pipeline/frame_state.h"
#include "pipeline/passes.h"
#include "platform/workers.h"

namespace {

int Plan(FrameState& s) {
    // One shade buffer a slot, for the modes that light a band at its end.
    std::vector<ShadeBuffer>& shade = s.scratch.shade;
    if (s.deferred && shade.size() < static_cast<size_t>(s.pool.Slots())) shade.resize(s.pool.Slots());
    return s.bands;
}

// A band walks the faces binned to it; a fixed share walks them all,
// confined to its half or quarter.
void Item(FrameState& s, int item, int slot) {
    if (!s.tiled) {
        DispatchFaces(s.in, item);
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    const int tile = s.Tile(item);
    const ScreenBand band = s.Band(item);
    ShadeBuffer* shade = s.deferred ? &s.scratch.shade[slot] : nullptr;
    if (shade) {
        float depthClear;
        std::memcpy(&depthClear, &s.depthClear, sizeof depthClear);
        shade->Start(band.ymin, band.ymax - band.ymin, s.t.width, depthClear);
    }
    // The time spent waiting for the bins is not the tile's: the slowest
    // tiles go first next frame.
    float waited = 0;
    ForBandFaces(
        s.scratch.bins, tile,
        [&](const uint32_t* faces, uint32_t count) { DispatchFaceList(s.in, band, faces, count, shade); },
        [&](int chunk) { waited += AwaitDone(s.chunksDone[chunk]); });
    if (s.record) RecordBandColumns(s, tile);
    s.scratch.bandCost[tile] =
        std::chrono::duration<float>(std::chrono::steady_clock::now() - began).count() - waited;
}

// A tile reads its chunks' lists as each is binned; a fixed share walks every face.
bool Chained(const FrameState& s) { return s.tiled; }

}  // namespace

const Pass pass::Draw = {"draw", Grain::Bands, false, Plan, Item, 0, Chained};
