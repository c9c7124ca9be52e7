#include <algorithm>

#include "pipeline/frame_state.h"
#include "pipeline/passes.h"

namespace {

// The bins were started with the vertices' points or bands (prepare, project).
int Plan(FrameState& s) { return s.tiled ? s.faceItems : 0; }

// The vertex items that hold the corners or ends of the chunk's faces,
// edges or vertices: in a mesh stored in order they are few and near.
void AwaitVertices(FrameState& s, int chunk) {
    const FaceBins& bins = s.scratch.bins;
    const Mesh& mesh = s.mesh;
    const Primitive primitive = s.mode.primitive;
    const uint32_t count = PrimitiveCount(mesh, primitive);
    const uint32_t begin = std::min<uint32_t>(count, chunk * bins.chunkItems);
    const uint32_t end = std::min<uint32_t>(count, begin + bins.chunkItems);
    if (begin >= end || s.vertexChunk == 0) return;
    uint32_t lo = UINT32_MAX, hi = 0;
    switch (primitive) {
        case Primitive::Triangles:
            for (uint32_t f = begin; f < end; ++f) {
                const Face& face = mesh.FaceArray[f];
                lo = std::min({lo, face.a, face.b, face.c});
                hi = std::max({hi, face.a, face.b, face.c});
            }
            break;
        case Primitive::Edges:
            for (uint32_t e = begin; e < end; ++e) {
                const uint32_t a = EdgeFirst(mesh.EdgeList[e]), b = EdgeSecond(mesh.EdgeList[e]);
                lo = std::min({lo, a, b});
                hi = std::max({hi, a, b});
            }
            break;
        case Primitive::Vertices:
            lo = begin;
            hi = end - 1;
            break;
    }
    const int last = std::min<int>(static_cast<int>(hi / s.vertexChunk), s.vertexItems - 1);
    for (int v = static_cast<int>(lo / s.vertexChunk); v <= last; ++v) AwaitDone(s.verticesDone[v]);
}

void Item(FrameState& s, int item, int) {
    AwaitVertices(s, item);
    if (s.scratch.bins.drawnRows)
        BinDrawnFaces(s.scratch.bins, s.mesh, item);
    else
        BinChunk(s.scratch.bins, s.mesh, item, s.mode.primitive);
    if (s.mode.spotLightScene) BinChunk(s.scratch.shadowBins, s.mesh, item);
    MarkDone(s.chunksDone[item]);
}

// A chunk waits for the vertex items its faces read, not for them all.
bool Chained(const FrameState&) { return true; }

}  // namespace

const Pass pass::Bin = {"bin", Grain::Chunks, false, Plan, Item, 0, Chained};
