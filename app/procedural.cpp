/*
 * Builds the objects that the panel commands choose, and runs the profile editor that shapes the
 * swept surfaces. A command fills the scene's mesh and then its derived data; teaset.shown and
 * swept.shown record which kind of built object the mesh now holds, and the mouse and overlay
 * functions test them before acting. In a drag, a press opens an undoable step and sets a flag,
 * each move changes the angles or the profile and rebuilds the surface, and the release closes the
 * step.
 */
#include "app/procedural.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/app.h"
#include "app/shaping.h"
#include "mesh/derived.h"
#include "mesh/weld.h"
#include "modelling/shapes.h"

namespace {

TexMapping CurrentMapping(const AppState& app) { return static_cast<TexMapping>(app.panel.option(BtnTexMapping)); }

// Memory for the mesh ran out: the program stops as at start-up.
void OutOfMemory(AppState& app) {
    platform::ShowMessage("Startup failed.");
    app.quitPosted = true;
    app.quitCode = 1;
}

// Any option other than revolution and pipe counts as the combined kind, so callers make sure
// first that a swept surface is chosen.
SweptKind KindOf(uint8_t option) {
    return option == CurObjRevolution ? SweptKind::Revolution
           : option == CurObjPipe     ? SweptKind::Pipe
                                      : SweptKind::PipeAndRevolution;
}

void BuildShape(AppState& app, const ShapeTable& shape) {
    Mesh& mesh = app.scene.mesh;
    // The arrays must have their final size before the copies below write through begin().
    if (!ResizeMesh(mesh, shape.vertexCount, shape.faceCount)) return OutOfMemory(app);
    std::copy_n(shape.vertices, shape.vertexCount, mesh.VertexArray.begin());
    std::copy_n(shape.faces, shape.faceCount, mesh.FaceArray.begin());
    RebuildDerived(mesh, CurrentMapping(app));
}

// The profile resampled and the current kind of swept surface rebuilt from
// it; false when memory ran out.
bool RebuildSwept(AppState& app) {
    ProfileEditor& editor = app.editors.profileEditor;
    SweptSurfaces& swept = app.editors.swept;
    RedrawProfileEditor(editor, app.view.buffers.ProfileImage.data());
    BuildSweptSurface(KindOf(app.panel.option(BtnCurrentObject)), editor, swept.angles, swept.build);
    // The mesh is about to be replaced, so no patch set counts as shown, whether or not the
    // install succeeds.
    app.editors.teaset.shown = -1;
    // The assignment is also the result: shown becomes true only once the surface is in the mesh.
    if (InstallSweptSurface(swept.build, app.scene.mesh, CurrentMapping(app))) return swept.shown = true;
    swept.shown = false;
    OutOfMemory(app);
    return false;
}

}  // namespace

bool SweptObject(const AppState& app) {
    const uint8_t o = app.panel.option(BtnCurrentObject);
    return o == CurObjRevolution || o == CurObjPipe || o == CurObjPipeAndRevolution;
}

bool SweptShown(const AppState& app) { return SweptObject(app) && app.editors.swept.shown; }

int ProfileAreaTop(const ViewGeometry& g) {
    // The second term keeps the editor below the panel on low screens: at factor 2 the panel takes
    // 250 * 2 = 500 rows, so the editor starts at row 500 or lower.
    return std::max(g.ScreenHeight - 100 - ProfileSize * g.uiScale, PanelHeight * g.uiScale);
}

namespace {

// A client position in the editor's own pixels.
int ProfileX(const ViewGeometry& g, int x) { return Unscaled(x - PanelLeft(g), g.uiScale); }
int ProfileY(const ViewGeometry& g, int y) { return Unscaled(y - ProfileAreaTop(g), g.uiScale); }

}  // namespace

void CurrentObject(AppState& app) {
    Mesh& mesh = app.scene.mesh;
    // Both marks are cleared before anything is built, so a failed build leaves neither claiming
    // the mesh. RebuildSwept sets its own again.
    app.editors.teaset.shown = -1;
    app.editors.swept.shown = false;
    const uint8_t option = app.panel.option(BtnCurrentObject);
    switch (option) {
        case CurObjFile:
            // The kept file was accepted at start-up, so only memory can fail.
            switch (LoadObject(app.scene.object, mesh)) {
                case LoadStatus::Ok: RebuildDerived(mesh, CurrentMapping(app)); break;
                case LoadStatus::Refused: break;
                case LoadStatus::OutOfMemory: OutOfMemory(app); break;
            }
            break;
        case CurObjHeart: BuildShape(app, HeartShape()); break;
        case CurObjTetrahedron: BuildShape(app, TetrahedronShape()); break;
        default:
            // The first swept surface gets fresh arrays with room to spare;
            // the other two follow it in the option cycle and reuse them.
            if (option == CurObjRevolution && !AllocateMesh(mesh, 1440, 2304)) return OutOfMemory(app);
            // RebuildSwept has already reported a failure, so nothing more is done here when it
            // returns false.
            if (RebuildSwept(app)) RebuildDerived(mesh, CurrentMapping(app));
            break;
    }
}

void CurrentSegment(AppState& app) {
    if (!SweptObject(app)) return;
    SweptSurfaces& swept = app.editors.swept;
    // Switches between the two segments: 0 becomes 1 and 1 becomes 0.
    swept.CurrentSegment = static_cast<uint8_t>(1 - swept.CurrentSegment);
    // Another object shown in the surface's place is left alone.
    if (swept.shown) RebuildSwept(app);
}

void BezierSurface(AppState& app) {
    const uint8_t option = app.panel.option(BtnBezierSurface);
    // Option 0 is "main", which brings back whatever "cur object" selects.
    if (option == 0) return CurrentObject(app);
    Mesh& mesh = app.scene.mesh;
    Teaset& teaset = app.editors.teaset;
    // Option 0 is not a patch set, so the sets start one lower: "pot " is option 1 and set 0.
    const int set = option - 1;
    // Room for any set; the real counts are known after the weld.
    if (!AllocateMesh(mesh, 32768, 32768)) return OutOfMemory(app);
    app.editors.swept.shown = false;
    // The tolerance is read at build time; a later change of "set ap tol" does not touch this mesh
    // until the set is built again.
    const PatchSurfaceCounts counts =
        BuildPatchSurface(teaset.sets[set], WeldTolerance(app.panel.option(BtnApproximationTolerance)),
                          mesh.VertexArray.data(), mesh.FaceArray.data());
    ResizeMesh(mesh, counts.vertices, counts.faces);
    // Already inside the unit cube with their control points.
    ComputeFaceNormals(mesh);
    ComputeVertexNormals(mesh);
    ComputeTexCoords(mesh, CurrentMapping(app));
    BuildEdgeList(mesh);
    // Set last, when the mesh is complete; the overlay code uses it as an index into teaset.sets.
    teaset.shown = set;
}

void RemoveUnusedCommand(AppState& app) {
    Mesh& mesh = app.scene.mesh;
    RemoveUnusedMeshVertices(mesh);
    // The vertex list has changed, so the data derived from it has to be made anew.
    RebuildDerived(mesh, CurrentMapping(app));
}

bool InsideProfileEditor(const AppState& app, int x, int y) {
    if (!SweptShown(app)) return false;
    const ViewGeometry& g = app.view.geometry;
    const int px = ProfileX(g, x), py = ProfileY(g, y);
    // The upper bounds are exclusive: valid editor pixels run from 0 to ProfileSize - 1.
    return 0 <= px && px < ProfileSize && 0 <= py && py < ProfileSize;
}

bool ProfilePointPress(AppState& app, int x, int y) {
    if (!InsideProfileEditor(app, x, y)) return false;
    const ViewGeometry& g = app.view.geometry;
    // The handle is looked up in the editor's picture, not in the profile's points, so
    // ProfileImage must hold the editor as last drawn.
    const uint8_t handle = ProfileHandleAt(app.view.buffers.ProfileImage.data(), ProfileX(g, x), ProfileY(g, y));
    if (handle == NoHandle) return false;
    // Opened before the drag changes anything; ProfileRelease closes it.
    BeginStep(app, "profile drag");
    app.editors.profile.ProfileDragHandle = handle;
    app.editors.profile.ProfileDragActive = 1;
    return true;
}

bool SegmentDragPress(AppState& app, int x, int y) {
    // A press inside the editor that misses every point is refused here too, so it does not turn
    // the segment.
    if (!SweptShown(app) || PipeEditing(app) || InsideProfileEditor(app, x, y)) return false;
    BeginStep(app, "segment drag");
    app.editors.profile.SegmentDragArmed = 1;
    return true;
}

void ProfileMove(AppState& app, int x, int y) {
    // A key may have put another object in the surface's place in the
    // middle of a drag.
    if (!SweptShown(app)) return;
    const ViewGeometry& g = app.view.geometry;
    ProfileDrag& drag = app.editors.profile;
    SweptSurfaces& swept = app.editors.swept;
    if (drag.SegmentDragArmed) {
        DragSegment(swept.angles[swept.CurrentSegment], x, y);
        // After a failed rebuild the program is quitting, so the point drag is not tried.
        if (!RebuildSwept(app)) return;
    }
    // Moves left of or above the editor are ignored, which keeps the offsets passed on from going
    // below the editor's origin; there is no such test at the right and bottom edges.
    if (drag.ProfileDragActive && x >= PanelLeft(g) && y >= ProfileAreaTop(g)) {
        MoveProfileHandle(app.editors.profileEditor, static_cast<uint8_t>(drag.ProfileDragHandle), ProfileX(g, x),
                          ProfileY(g, y));
        RebuildSwept(app);
    }
}

void ProfileRelease(AppState& app) {
    // Tested before the flags are cleared, so that a release without a drag ends no step.
    if (app.editors.profile.SegmentDragArmed || app.editors.profile.ProfileDragActive) EndStep(app);
    app.editors.profile.SegmentDragArmed = 0;
    app.editors.profile.ProfileDragActive = 0;
}

void PresentProfileEditor(AppState& app) {
    const ViewGeometry& g = app.view.geometry;
    if (!SweptShown(app)) {
        // Nothing else draws there: the editor's last picture would stay.
        if (app.input.profilePresented)
            platform::FillClient(PanelLeft(g), ProfileAreaTop(g), g.ScreenWidth,
                                 ProfileAreaTop(g) + ProfileSize * g.uiScale, 0);
        // Clearing the flag makes the erase happen once, not on every frame without a surface.
        app.input.profilePresented = false;
        return;
    }
    app.input.profilePresented = true;
    uint32_t* image = app.view.buffers.ProfileImage.data();
    RedrawProfileEditor(app.editors.profileEditor, image);
    platform::PresentScaled(image, ProfileSize, ProfileSize, PanelLeft(g), ProfileAreaTop(g), g.uiScale);
}

void RequestProceduralOverlays(const AppState& app, FrameOverlays& overlays) {
    const Teaset& teaset = app.editors.teaset;
    // Only while a patch set is the object shown, and its nets are asked for.
    if (teaset.shown >= 0 && app.panel.TeasetChosen() && app.panel.TeasetNetsShown()) {
        const PatchSet& set = teaset.sets[teaset.shown];
        // These are pointers into the teaset's own arrays, so the set must stay unchanged while
        // the overlays are in use.
        overlays.net = {set.points.data(), set.points.size(), set.patches.data(), set.patches.size()};
    }
    if (SweptShown(app)) {
        overlays.segmentOutline = true;
        // Fills in segmentFirst and segmentCount for the segment that a drag would turn.
        SegmentRange(KindOf(app.panel.option(BtnCurrentObject)), app.editors.swept.CurrentSegment,
                     overlays.segmentFirst, overlays.segmentCount);
        overlays.segmentLimit[0] = app.view.geometry.segmentLimit[0];
        overlays.segmentLimit[1] = app.view.geometry.segmentLimit[1];
    }
}
