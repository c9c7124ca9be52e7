// The application's whole state, owned by one value that the frame loop,
// the window procedure and the commands share. Lower layers get the pieces
// they need passed explicitly.
#pragma once

#include <cstdint>

#include "app/input.h"
#include "app/messages.h"
#include "app/panel.h"
#include "app/scene.h"
#include "app/view.h"
#include "modelling/editors.h"
#include "raster/modes.h"

struct AppState {
    View view;
    Scene scene;
    Panel panel;
    InputState input;
    Editors editors;
    MessageStrip strip;

    bool quitPosted = false;
    int quitCode = 0;

    RenderMode Mode() const { return ModeFromOption(panel.option(BtnDrawModel)); }
};
