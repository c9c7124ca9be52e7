// The command line.
#pragma once

#include <optional>

#include "mesh/derived.h"
#include "formats/library.h"
#include "raster/modes.h"
#include <string>
#include <vector>

struct Options {
    std::string objectFile;  // empty: ask with the open-file dialog
    int screenWidth = 0, screenHeight = 0;
    int uiScale = 0;  // 0: the display's default
    bool headless = false;
    std::optional<int> mode;  // --mode; without it the panel starts at the table's start mode
    long frames = -1;  // -1: until quit
    std::string eventsFile;
    std::vector<std::string> answers;
    bool seeded = false;
    unsigned long long seed = 0;
    std::string screenshot;
    std::string exportFile;  // --export: written by its extension, no window
    bool info = false;
    bool messages = false;  // the message strip in headless pictures too
    bool bench = false;
    int workers = 0;            // threads that draw; 0: one per processor, capped
    bool fixedWorkers = false;  // the two halves or four quarters of each mode instead of bands
    std::optional<UpAxis> up;   // --up: instead of each file's own convention
    ImportLimits importLimits;  // what the mesh library's child may spend on one file
    bool listModes = false;
    bool help = false;
    bool version = false;
};

// False with a one-line message for bad usage. --mode takes a mode of the
// table given.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error,
                  const ModeSet& modes = AllModes);
// Why a factor is refused on a screen too small for it.
std::string UiScaleTooLarge(int uiScale, int screenWidth, int screenHeight);
// One "N name" line per mode, the name without its padding.
std::string ModeList(const ModeSet& modes = AllModes);
