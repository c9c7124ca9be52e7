// The command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Options {
    std::string objectFile;  // empty: ask with the open-file dialog
    int screenWidth = 0, screenHeight = 0;
    bool headless = false;
    int mode = 15;
    long frames = -1;  // -1: until quit
    std::string eventsFile;
    std::vector<std::string> answers;
    bool seeded = false;
    unsigned long long seed = 0;
    std::string screenshot;
    bool info = false;
    bool bench = false;
    bool help = false;
    bool version = false;
};

// False with a one-line message for bad usage.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

