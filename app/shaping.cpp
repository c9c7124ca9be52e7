/*
 * Changes the object's shape on command and by dragging handles with the mouse. Displacement and
 * subdivision work from arrays the last drawn frame left in app.view.frame, so both give up when
 * that frame does not show the whole object. A command that writes the object's mesh then has the
 * derived data rebuilt under the panel's current mapping and marks the swept shape as no longer
 * shown. A handle drag runs from MeshEditPress through MeshEditDrag to MeshEditRelease, which
 * share the selection and the two packed positions in app.editors.meshEdit.
 */
#include "app/shaping.h"

#include "app/app.h"
#include "app/messages.h"

#include <algorithm>
#include <string>

#include "mesh/derived.h"
#include "mesh/displace.h"
#include "mesh/subdivide.h"
#include "raster/fill.h"

namespace {

TexMapping CurrentMapping(const AppState& app) { return static_cast<TexMapping>(app.panel.option(BtnTexMapping)); }
EditMode CurrentEditMode(const AppState& app) { return static_cast<EditMode>(app.panel.option(BtnEditMesh)); }
bool FacingOnly(const AppState& app) { return app.panel.FacingOnly(); }

PickTarget WholeView(AppState& app) {
    const ViewGeometry& g = app.view.geometry;
    return {app.view.buffers.ViewImage.data(), app.view.buffers.PickBuffer.data(), g.ViewWidth, g.ViewHeight};
}

// The last frame's view of the object, when it covers every vertex: it is
// stale while the long pipe is shown instead of the object.
bool FrameShowsObject(const AppState& app) {
    return !PipeEditing(app) && app.view.frame.capacity >= app.scene.mesh.VertexCount;
}

// Puts x in the low 16 bits and y in the high 16. The casts through uint16_t keep the sign bits of
// a negative x out of y's half: Pack(-1, 2) is 0x0002FFFF, and reading each half back as int16_t
// gives -1 and 2 again.
uint32_t Pack(int x, int y) { return static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16; }

}  // namespace

bool PipeEditing(const AppState& app) { return app.panel.LongPipeEditing(); }

void DisplaceCommand(AppState& app) {
    Mesh& mesh = app.scene.mesh;
    if (!FrameShowsObject(app)) return;
    const DisplacementSettings& d = app.editors.displacement;
    // The frame's rotated normals are read beside the mesh's own arrays for VertexCount entries,
    // which is why the capacity test comes first. The model's look is passed only while it is
    // shown.
    DisplaceVertices(mesh.VertexArray.data(), mesh.VertexNormals.data(), app.view.frame.RotatedNormals.data(),
                     mesh.TexCoords.data(), mesh.VertexCount, app.scene.maps.TextureImage.data(),
                     {d.DisplaceDivisor, d.TransparentColour, FacingOnly(app)},
                     ShowsModelLook(mesh) ? &mesh.look : nullptr);
    RebuildDerived(mesh, CurrentMapping(app));
    app.editors.swept.shown = false;
}

// Works in two stages: SubdivideFaces builds the new vertices and faces in a result of its own,
// and only when that succeeds is the mesh resized and overwritten.
void SubdivideCommand(AppState& app) {
    Mesh& mesh = app.scene.mesh;
    if (!FrameShowsObject(app)) return;
    const float* area = app.view.TextureArea;
    // These pointers reach into the mesh and the last frame. They are good for the SubdivideFaces
    // call only, since resizing the mesh may move its arrays.
    const SubdivideInput in{app.view.frame.ScreenVertices.data(), app.view.frame.RotatedNormals.data(),
                            mesh.FaceArray.data(), mesh.VertexCount, mesh.FaceCount, app.editors.meshEdit.rotation,
                            {area[0], area[1], area[2], area[3]}, FacingOnly(app)};
    SubdivideResult out;
    std::string reason;
    // The model's look goes with the new faces.
    const bool look = HasModelLook(mesh);
    // Copied before the mesh is resized, because SubdividedLook needs the old look together with
    // the finished result.
    const ModelLook before = look ? mesh.look : ModelLook{};
    // ResizeMesh runs only after a successful subdivision. It is not given the reason string, so
    // when it fails with that string empty the message says "out of memory".
    if (!SubdivideFaces(in, out, &reason) ||
        !ResizeMesh(mesh, static_cast<uint32_t>(out.vertices.size()), static_cast<uint32_t>(out.faces.size()))) {
        Say(app, "cannot subdivide: " + (reason.empty() ? std::string("out of memory") : reason));
        return;
    }
    std::copy(out.vertices.begin(), out.vertices.end(), mesh.VertexArray.begin());
    std::copy(out.faces.begin(), out.faces.end(), mesh.FaceArray.begin());
    if (look) {
        mesh.look = SubdividedLook(before, out);
        IndexVertexMaterials(mesh);
    }
    ReallocateDerived(mesh);
    RebuildDerived(mesh, CurrentMapping(app));
    app.editors.swept.shown = false;
}

void LongPipeCommand(AppState& app) {
    LongPipe& pipe = app.editors.longPipe;
    switch (app.panel.option(BtnLongPipe)) {
        // Option 1 touches the control points alone; the object's mesh stays as it is until option
        // 2 builds the tube.
        case 1: NormaliseVertices(pipe.PipeControlPoints.data(), pipe.ControlCount()); break;
        case 2: {
            // The tube follows the path the editing view last showed.
            const uint32_t points = pipe.path.tubePoints;
            // Fewer than three path points build nothing, and the object stays.
            if (points < 3) break;
            Mesh& mesh = app.scene.mesh;
            if (!ResizeMesh(mesh, TubeVertexCount(points), TubeFaceCount(points))) break;
            // The array pointers are taken after ResizeMesh, which may have moved the storage and
            // has made room for the tube's counts.
            BuildLongPipe(pipe.path.points.data(), points, mesh.VertexArray.data(), mesh.FaceArray.data());
            RebuildDerived(mesh, CurrentMapping(app));
            app.editors.teaset.shown = -1;  // the tube replaces any patch set
            app.editors.swept.shown = false;
            break;
        }
        default: break;
    }
}

void PipeSegmentsCommand(AppState& app) {
    ResetPipeControlPoints(app.editors.longPipe, app.panel.option(BtnLongPipeSegments));
}

void PipeQualityCommand(AppState& app) {
    // Options 0, 1 and 2 give 4, 8 and 12 samples.
    app.editors.longPipe.PipeSamples = 4 * (app.panel.option(BtnLongPipeQuality) + 1);
}

bool MeshEditPress(AppState& app, int x, int y) {
    MeshEditor& edit = app.editors.meshEdit;
    const bool pipe = PipeEditing(app);
    // The handle is looked up in the pick buffer as the last frame filled it. The size of an entry
    // there depends on the edit mode and on whether the pipe is edited, so it must match what that
    // frame drew.
    if (!EditPress(edit.selection, WholeView(app), PickEntryBytes(CurrentEditMode(app), pipe), x, y)) return false;
    edit.onPipe = pipe;
    // Both positions start at the press, so a handle released without a move has not been dragged.
    edit.EditPressPosition = edit.EditDragPosition = Pack(x, y);
    return true;
}

void MeshEditDrag(AppState& app, int x, int y) {
    MeshEditor& edit = app.editors.meshEdit;
    // Moves arrive whether or not a handle is held; without one they change nothing.
    if (edit.selection.Holds()) edit.EditDragPosition = Pack(x, y);
}

void MeshEditRelease(AppState& app, int x, int y) {
    MeshEditor& edit = app.editors.meshEdit;
    if (!edit.selection.Holds()) return;
    const ViewGeometry& g = app.view.geometry;
    const float cx = static_cast<float>(g.ViewCentre[0]), cy = static_cast<float>(g.ViewCentre[1]);
    Mesh& mesh = app.scene.mesh;
    // The caller has already taken the strip's height off y, so a release over the strip has a
    // negative y and fails this test. The geometry is then left alone, but the clean-up below
    // still runs.
    if (0 <= x && x < g.ViewWidth && 0 <= y && y < g.ViewHeight) {
        // The last frame showed the drag to the last move; the release may
        // lie beyond it.
        const uint32_t shown = edit.EditDragPosition;
        MeshEditDrag(app, std::clamp<int>(x, g.handleMin[0], g.handleMax[0]),
                     std::clamp<int>(y, g.handleMin[1], g.handleMax[1]));
        // What the pointer moved after the last drag position, each half read back as a signed
        // 16-bit number. With (100, 50) shown and a release at (103, 48), dx is 3 and dy is -2.
        const float dx = static_cast<float>(static_cast<int16_t>(edit.EditDragPosition) - static_cast<int16_t>(shown));
        const float dy =
            static_cast<float>(static_cast<int16_t>(edit.EditDragPosition >> 16) - static_cast<int16_t>(shown >> 16));
        if (edit.onPipe) {
            LongPipe& pipe = app.editors.longPipe;
            EditRelease(edit.selection, edit.scaled, cx, cy, pipe.PipeControlPoints.data(), pipe.PipeScreenPoints.data(),
                        pipe.ControlCount(), dx, dy);
        } else {
            const EditSelection held = edit.selection;
            // The history step opens before EditRelease moves vertices and closes after the
            // texture coordinates are computed. Pipe edits open no step here.
            BeginStep(app, held.vertex ? "vertex drag" : held.edge[0] ? "edge drag" : "face drag");
            // Limits the edit to vertices present in both the mesh and the frame's screen array.
            const size_t count = std::min<size_t>(mesh.VertexCount, app.view.frame.capacity);
            if (EditRelease(held, edit.scaled, cx, cy, mesh.VertexArray.data(),
                            app.view.frame.ScreenVertices.data(), count, dx, dy))
                app.editors.swept.shown = false;
        }
    }
    ComputeTexCoords(mesh, CurrentMapping(app));
    EndStep(app);
    // Dropping the selection ends the drag: later moves and releases stop at the Holds test until
    // another press picks a handle.
    edit.selection = EditSelection{};
    edit.onPipe = false;
    edit.EditPressPosition = edit.EditDragPosition = 0;
}
