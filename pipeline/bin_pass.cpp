#include "pipeline/frame_state.h"
#include "pipeline/passes.h"

namespace {

// The bins were started with the vertices' points or bands (prepare, project).
int Plan(FrameState& s) { return s.tiled ? s.faceItems : 0; }

void Item(FrameState& s, int item, int) {
    if (s.scratch.bins.drawnRows)
        BinDrawnFaces(s.scratch.bins, s.mesh, item);
    else
        BinChunk(s.scratch.bins, s.mesh, item, s.mode.primitive);
    if (s.mode.spotLightScene) BinChunk(s.scratch.shadowBins, s.mesh, item);
}

}  // namespace

const Pass pass::Bin = {"bin", Grain::Chunks, false, Plan, Item, 0};
