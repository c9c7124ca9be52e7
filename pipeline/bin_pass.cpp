#include "pipeline/frame_state.h"
#include "pipeline/passes.h"

namespace {

// The bins were started with the vertices' points or bands (prepare, project).
int Plan(FrameState& s) { return s.tiled ? s.faceItems : 0; }

void Item(FrameState& s, int item, int) {
    VertexGate gate(s.verticesDone, s.vertexChunk, s.vertexItems);
    if (s.scratch.bins.drawnRows)
        BinDrawnFaces(s.scratch.bins, s.mesh, item, gate);
    else
        BinChunk(s.scratch.bins, s.mesh, item, s.mode.primitive, gate);
    if (s.mode.spotLightScene) BinChunk(s.scratch.shadowBins, s.mesh, item, Primitive::Triangles, gate);
    MarkDone(s.chunksDone[item]);
}

// A chunk waits for the vertex items up to those its faces read, not for them all.
bool Chained(const FrameState&) { return true; }

}  // namespace

const Pass pass::Bin = {"bin", Grain::Chunks, false, Plan, Item, 0, Chained};
