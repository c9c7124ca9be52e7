#include "pipeline/frame_state.h"
#include "pipeline/passes.h"

namespace {

int Plan(FrameState& s) {
    if (!s.tiled) return s.vertexItems;
    // What the bands read of each vertex is prepared once; in the fixed
    // sets each face prepares its own.
    FrameScratch& scratch = s.scratch;
    const uint32_t vertices = s.VertexCount();
    if (s.mode.primitive == Primitive::Triangles)
        StartDrawnBinning(scratch.bins, s.mesh.FaceCount, vertices, s.tileRows, s.t.width, s.t.height, s.faceItems,
                          s.mode.spotLightScene, ColumnsStepByHalves(s.mode), s.slices > 1 ? s.tileColumns : 0);
    else
        StartBinning(scratch.bins, PrimitiveCount(s.mesh, s.mode.primitive), vertices, s.tileRows, s.t.height,
                     s.faceItems);
    scratch.vertices.resize(vertices);
    s.in.vertices = scratch.vertices.data();
    if (s.mode.primitive == Primitive::Edges) {
        scratch.lineEnds.resize(vertices);
        s.in.lineEnds = scratch.lineEnds.data();
    }
    if (s.mode.primitive == Primitive::Vertices) {
        scratch.nodes.resize(vertices);
        s.in.nodes = scratch.nodes.data();
    }
    return s.vertexItems;
}

// The centre, as floats: the positions are view pixels from here on.
// Their bounds bound every pixel the object can reach.
Bounds Centre(const FrameState& s, uint32_t first, uint32_t end) {
    const float cx = static_cast<float>(s.t.centreX), cy = static_cast<float>(s.t.centreY);
    Bounds local;
    for (uint32_t i = first; i < end; ++i) {
        Vec3& p = s.t.vertices->ScreenVertices[i];
        p.x += cx;
        p.y += cy;
        local.Add(p);
    }
    return local;
}

// What the bands read of each vertex, and what the binning reads: a face's
// points, or the band of an edge's or vertex's row as the walks round it.
void Prepare(FrameState& s, uint32_t first, uint32_t end) {
    FrameScratch& scratch = s.scratch;
    FaceBins& bins = scratch.bins;
    int16_t* band = bins.vertexBands.data();
    switch (s.mode.primitive) {
        case Primitive::Triangles:
            PrepareVertices(s.in, first, end, scratch.vertices.data());
            for (uint32_t v = first; v < end; ++v) bins.points[v] = scratch.vertices[v].point;
            break;
        case Primitive::Edges:
            PrepareLineEnds(s.in, first, end, scratch.lineEnds.data());
            for (uint32_t v = first; v < end; ++v) band[v] = VertexBand(bins, scratch.lineEnds[v].y);
            break;
        case Primitive::Vertices:
            // A vertex off the view goes to no band.
            PrepareNodes(s.in, first, end, scratch.nodes.data());
            for (uint32_t v = first; v < end; ++v)
                band[v] = scratch.nodes[v] == NoNode ? -1 : VertexBand(bins, PointRow(scratch.nodes[v]));
            break;
    }
}

void Item(FrameState& s, int item, int) {
    const uint32_t vertices = s.VertexCount();
    const uint32_t first = std::min(vertices, item * s.vertexChunk);
    const uint32_t end = std::min(vertices, first + s.vertexChunk);
    s.bounds[item] = Centre(s, first, end);
    if (s.tiled) Prepare(s, first, end);
    MarkDone(s.verticesDone[item]);
}

}  // namespace

const Pass pass::Prepare = {"prepare", Grain::Vertices, false, Plan, Item, 0, nullptr};
