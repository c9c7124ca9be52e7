// The objects the program builds itself, as the commands, the window
// procedure and the frame reach them: the heart and the tetrahedron, the
// swept surfaces with their profile editor, the teaset's patch sets.
#pragma once

#include "app/state.h"
#include "pipeline/frame_driver.h"
#include "mesh/vecmath.h"

// "cur object" is one of the swept surfaces.
bool SweptObject(const AppState& app);

// Client row of the profile editor's top: 500 above the screen's bottom,
// but never over the panel.
int ProfileAreaTop(const ViewGeometry& geometry);

// Commands.
void CurrentObject(AppState& app);        // "cur object", and "bezier sr." "main"
void CurrentSegment(AppState& app);       // "cur.segm."
void BezierSurface(AppState& app);        // "bezier sr."
void RemoveUnusedCommand(AppState& app);  // "rm unu ver"

// The window procedure's part: a left press (after the panel has had it),
// a move, a release.
void ProfilePress(AppState& app, int x, int y, bool panelButtonTookIt);
void ProfileMove(AppState& app, int x, int y);
void ProfileRelease(AppState& app);

// The frame's part: the editor presented, the control net of the patch set
// shown and the current segment's outline asked of the frame.
void PresentProfileEditor(AppState& app);
void RequestProceduralOverlays(const AppState& app, FrameOverlays& overlays);
