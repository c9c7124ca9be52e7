// Start-up, the frame loop and the one exit path.
#pragma once

#include <string>

#include "app/options.h"
#include "app/frame.h"
#include "app/state.h"
#include "platform/platform.h"

// The whole program; returns the process exit status.
int RunProgram(const Options& options);

// The window procedure: handles one message, then runs the pending command.
void WindowProcedure(AppState& app, const platform::Event& event);
// Runs and clears PendingCommand.
void DispatchCommand(AppState& app);
void KeyShortcut(AppState& app, uint16_t key);
// Advances the button's option and posts its command; a command that
// changes the object begins its step of the history first.
void PostButton(AppState& app, PanelButton& button);
bool ChangesObject(uint16_t id);
// "do triang.", "cur object r.s.": the label, and the option it is on.
std::string StepName(const PanelButton& button);
// What a key or a wheel notch does to its button: the option advances, the
// command is posted, the panel is redrawn.
void PressButton(AppState& app, PanelButton& button);
// Home: the start zoom and angles, and with `texture` the texture as it was
// before it was scrolled; a newly opened file gets the view alone.
void ResetView(AppState& app, bool texture);

void DrawPanel(AppState& app);
// The green mark of a pressed button, inside its frame.
void DrawPressedMark(AppState& app, const PanelButton& button);
void PresentPanel(AppState& app);

// One frame-loop rotation step, after the frame is drawn.
void AdvanceRotation(AppState& app);

