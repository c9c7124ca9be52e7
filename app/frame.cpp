/*
 * Turns the current settings into a FrameRequest and runs FrameDriver on the view's buffers.
 * RequestFrame gathers what both ways of drawing share; DrawFrame uses it as it is, while DrawPass
 * adds presenting and either the pipe view or the edit overlay, then hands the frame's results to
 * the mesh editor.
 */
#include "app/frame.h"

#include <algorithm>
#include <iterator>

#include "app/procedural.h"

FrameRequest RequestFrame(const AppState& app) {
    FrameRequest r;
    r.mode = app.Mode();
    r.motionBlur = app.panel.MotionBlurOn();
    r.AngleX = app.view.AngleX;
    r.AngleY = app.view.AngleY;
    r.AngleZ = app.view.AngleZ;
    r.ViewScale = app.view.ViewScale;
    r.sharing = app.view.sharing;
    r.tiles = app.view.tiles;
    const MeshEditor& edit = app.editors.meshEdit;
    // A selection on the pipe is left out here, so that its drag cannot move the object; DrawPass
    // puts it into pipeView.
    if (edit.selection.Holds() && !edit.onPipe) r.drag = EditDrag(edit.selection, edit.DragX(), edit.DragY());
    r.overlays.textureArea = app.panel.TextureAreaShown();
    std::copy(std::begin(app.view.TextureArea), std::end(app.view.TextureArea), r.overlays.TextureArea);
    RequestProceduralOverlays(app, r.overlays);
    return r;
}

ViewTargets ViewTargetsOf(View& view) {
    ViewBuffers& b = view.buffers;
    const ViewGeometry& g = view.geometry;
    // These are pointers into the view, good only until its buffers are resized or freed.
    return {b.ViewImage.data(), b.DepthBuffer.data(), b.PickBuffer.data(), b.PickBuffer.size(), b.ShadowMask.data(),
            g.ViewWidth,        g.ViewHeight,         g.ViewCentre[0], g.ViewCentre[1], &view.frame, &view.memory};
}

FrameResult DrawFrame(AppState& app, WorkerPool& pool) {
    return FrameDriver(RequestFrame(app), ViewTargetsOf(app.view), app.scene.mesh, app.scene.maps, pool);
}

FrameResult DrawPass(AppState& app, WorkerPool& pool, const PresentTo& present) {
    FrameRequest r = RequestFrame(app);
    r.present = present;
    MeshEditor& edit = app.editors.meshEdit;
    const bool pipe = app.panel.LongPipeEditing();
    // An object selection is replaced by an empty one, so its drag does not reach the path.
    if (pipe)
        r.pipeView = {&app.editors.longPipe, app.panel.LongPipeBspline(), edit.onPipe ? edit.selection : EditSelection{},
                      edit.DragX(), edit.DragY()};
    else
        r.overlays.edit = static_cast<EditMode>(app.panel.option(BtnEditMesh));
    const FrameResult frame = FrameDriver(r, ViewTargetsOf(app.view), app.scene.mesh, app.scene.maps, pool);
    // The long-pipe view is scaled as the object would be, but turns nothing.
    if (!pipe) edit.rotation = frame.rotation;
    edit.scaled = frame.scaled;
    return frame;
}
