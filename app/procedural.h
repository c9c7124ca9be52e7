// The objects the program builds itself, as the commands, the window
// procedure and the frame reach them: the heart and the tetrahedron, the
// swept surfaces with their profile editor, the teaset's patch sets.
#pragma once

#include "app/state.h"
#include "pipeline/frame_driver.h"
#include "mesh/vecmath.h"

// "cur object" is one of the swept surfaces.
bool SweptObject(const AppState& app);
// ... and that surface, as last built, is the object shown.
bool SweptShown(const AppState& app);

// Client row of the profile editor's top: 500 above the screen's bottom,
// but never over the panel.
int ProfileAreaTop(const ViewGeometry& geometry);

// Commands.
void CurrentObject(AppState& app);        // "cur object", and "bezier sr." "main"
void CurrentSegment(AppState& app);       // "cur.segm."
void BezierSurface(AppState& app);        // "bezier sr."
void RemoveUnusedCommand(AppState& app);  // "rm unu ver"

// The window procedure's part, at client positions. A press on one of the
// editor's points starts its drag; a press elsewhere (outside the editor)
// arms the segment drag while the surface is shown. True when the press
// was taken.
bool InsideProfileEditor(const AppState& app, int x, int y);
bool ProfilePointPress(AppState& app, int x, int y);
bool SegmentDragPress(AppState& app, int x, int y);
void ProfileMove(AppState& app, int x, int y);
void ProfileRelease(AppState& app);

// The frame's part: the editor presented, the control net of the patch set
// shown and the current segment's outline asked of the frame.
void PresentProfileEditor(AppState& app);
void RequestProceduralOverlays(const AppState& app, FrameOverlays& overlays);
