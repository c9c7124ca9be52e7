// The frame the settings ask for, drawn into the view.
#pragma once

#include "app/state.h"
#include "pipeline/frame_driver.h"

FrameRequest RequestFrame(const AppState& app);
ViewTargets ViewTargetsOf(View& view);
FrameResult DrawFrame(AppState& app, WorkerPool& pool);
// The drawing of one pass: the frame, or the long-pipe view in its place,
// with the edit overlay while "edit mesh." is on; presented when asked.
FrameResult DrawPass(AppState& app, WorkerPool& pool, const PresentTo& present = {});
