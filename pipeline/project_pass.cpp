/*
 * Turns the mesh's vertices into screen positions and its normals into rotated ones, one chunk of
 * vertices per item. The plan runs first and sizes the shadow points, so that items can then fill
 * separate ranges of them in parallel without locks. Within an item the shadow points come from
 * the screen positions just written, before a drag shifts those.
 */
#include "maps/maps.h"
#include "pipeline/frame_state.h"
#include "pipeline/passes.h"
#include "raster/shadow.h"

namespace {

int Plan(FrameState& s) {
    if (s.mode.spotLightScene) {
        FrameScratch& scratch = s.scratch;
        const uint32_t vertices = s.VertexCount();
        scratch.shadowPoints.resize(vertices);
        // The cast shadows are binned too, by the rows of their shadow points.
        if (s.tiled)
            StartBinning(scratch.shadowBins, s.mesh.FaceCount, vertices, s.tileRows, s.t.height, s.faceItems);
    }
    return s.vertexItems;
}

void Item(FrameState& s, int item, int) {
    const uint32_t vertices = s.VertexCount();
    // Both ends are capped at the vertex count, so the last chunk may be short: with 1000 vertices
    // in chunks of 300, item 3 takes 900 to 999, and an item past the end takes none.
    const uint32_t first = std::min(vertices, item * s.vertexChunk);
    const uint32_t end = std::min(vertices, first + s.vertexChunk);
    FrameVertices& frame = *s.t.vertices;
    const Mesh& mesh = s.mesh;
    TransformVectors(s.result.scaled, mesh.VertexArray.data() + first, frame.ScreenVertices.data() + first,
                     end - first);
    TransformVectors(s.result.rotation, mesh.VertexNormals.data() + first, frame.RotatedNormals.data() + first,
                     end - first);
    Vec3* screen = frame.ScreenVertices.data();
    if (s.mode.spotLightScene) {
        FrameScratch& scratch = s.scratch;
        for (uint32_t v = first; v < end; ++v)
            scratch.shadowPoints[v] =
                ShadowPoint(screen[v], s.maps.SpotLightPosition, s.maps.ShadowPlane, s.t.centreX, s.t.centreY);
        if (s.tiled)
            for (uint32_t v = first; v < end; ++v)
                scratch.shadowBins.vertexBands[v] = VertexBand(scratch.shadowBins, PointRow(scratch.shadowPoints[v]));
    }
    // A mesh-editing drag in progress shows where the selection would go;
    // the shadows stay where the object is.
    ApplyFrameDrag(s.request.drag, screen, first, end);
}

}  // namespace

const Pass pass::Project = {"project", Grain::Vertices, false, Plan, Item, 0, nullptr};
