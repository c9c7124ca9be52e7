// The application's whole state, owned by one value that the frame loop,
// the window procedure and the commands share. Lower layers get the pieces
// they need passed explicitly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/help_overlay.h"
#include "app/history.h"
#include "app/input.h"
#include "app/messages.h"
#include "app/panel.h"
#include "app/scene.h"
#include "app/view.h"
#include "formats/library.h"
#include "modelling/editors.h"
#include "raster/modes.h"

// A file being read through the mesh library while the window goes on.
struct ImportInFlight {
    LibraryImport* import = nullptr;
    std::string path;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;  // the file's: bytes may hold only what our readers need
    std::string said;  // how the outcome is told: "opened", "read again:"
    std::string step = "open";  // its name in the history: "open", "drop", "reload"
    std::optional<UpAxis> up;  // turned to instead of the format's axis
    bool freshView = false;    // shown with the start view
};

struct AppState {
    View view;
    Scene scene;
    ModeSet modes = AllModes;  // declared before the panel, which offers them
    Panel panel{modes};
    InputState input;
    Editors editors;
    History history;
    MessageStrip strip;
    HelpOverlay help;

    // Set once the window runs: library files then import in the background.
    bool importInBackground = false;
    ImportInFlight importing;

    bool quitPosted = false;
    int quitCode = 0;

    RenderMode Mode() const { return ModeFromOption(panel.option(BtnDrawModel)); }
    const ModeRecord& ModeNow() const { return modes[panel.option(BtnDrawModel)]; }
};

// Whether a library file is being read in the background.
inline bool ImportRunning(const AppState& app) { return app.importing.import != nullptr; }
