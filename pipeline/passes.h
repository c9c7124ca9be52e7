// The frame's passes, one file each, in the order the frame runs them,
// and the drawing of each that is used on its own.
#pragma once

#include <cstdint>

#include "pipeline/frame_driver.h"
#include "pipeline/scheduler.h"

namespace pass {

// The dirty rectangle, or the whole view, of image and depth; the motion
// blur fades the image instead.
extern const Pass Clear;
// Rotation of positions and normals, the cast shadows' points, a drag.
extern const Pass Project;
// The centre added, the bounds of what is drawn, each vertex's values
// for the mode and its band.
extern const Pass Prepare;
// Faces, edges or vertices sorted into the bands they reach.
extern const Pass Bin;
// The spot-light mode's background and cast shadow.
extern const Pass Shadow;
// Each band's faces, edges or vertices.
extern const Pass Draw;
// The lighting the deferred modes kept in a band's shade buffer.
extern const Pass Resolve;
// The control net, texture area, segment outline and edit handles.
extern const Pass Overlays;
// The finished view copied to the window.
extern const Pass Present;
// The long pipe's editing view, drawn instead of all but the present.
extern const Pass PipeView;

}  // namespace pass

// Fades the view in place, one pass of the averaging blur.
void MotionBlur(uint32_t* image, int width, int height);

// The spot-light mode's background: the texture over the whole view, behind
// every face (rows and columns from 1), drawn in the given band only.
void PaintBackground(uint32_t* image, uint32_t* depth, int width, int height, const Maps& maps, ScreenBand band);

// The texture-area frame and its two corner handles.
void DrawTextureArea(const ViewTargets& targets, const float area[4]);
// The net projected with the frame's scaled rotation, its handles in the
// pick buffer (cleared first).
void DrawControlNet(const ViewTargets& targets, const Matrix3& scaled, const ControlNet& net);
