// The frame the settings ask for, drawn into the view.
#pragma once

#include "app/state.h"
#include "pipeline/frame_driver.h"

FrameRequest RequestFrame(const AppState& app);
ViewTargets ViewTargetsOf(View& view);
FrameResult DrawFrame(AppState& app, WorkerPool& pool);
