// Displacement, subdivision, mesh editing and the long pipe, as the
// commands and the window procedure reach them.
#pragma once

#include "app/state.h"

bool PipeEditing(const AppState& app);

void DisplaceCommand(AppState& app);
void SubdivideCommand(AppState& app);
void LongPipeCommand(AppState& app);
void PipeSegmentsCommand(AppState& app);
void PipeQualityCommand(AppState& app);

// The press, drag and release of a handle, at view positions; the drag
// position is already clamped to the handle bounds. The press is true when
// it picked a handle. A release inside the view makes the drag permanent
// with the handle where the pointer is, kept inside the handle bounds; one
// outside the view drops it.
bool MeshEditPress(AppState& app, int x, int y);
void MeshEditDrag(AppState& app, int x, int y);
void MeshEditRelease(AppState& app, int x, int y);
