// Help in the window: ? or F10 lays the key and mouse list of --help over
// the view until the next key or click, and a panel button under the
// pointer for half a second shows what it does.
#pragma once

#include <cstdint>
#include <vector>

struct AppState;

struct HelpOverlay {
    bool open = false;
    std::vector<uint32_t> image;  // the list on its backing
    int width = 0, height = 0;

    uint16_t hovered = 0;  // the panel button under the pointer, 0 none
    double hoveredSince = 0;
    uint16_t tipFor = 0;  // the button whose tip is drawn now, 0 none
    std::vector<uint32_t> tip;
    int tipWidth = 0, tipHeight = 0, tipX = 0, tipY = 0;
};

constexpr uint32_t HelpBacking = 0x00202020;
constexpr double TipDelay = 0.5;

void OpenKeyList(AppState& app);
// False when it was not open.
bool CloseKeyList(AppState& app);
// The pointer moved onto another button (0: off the panel) or pressed one.
void HoverPanelButton(AppState& app, uint16_t identifier);
// Over the view, once a pass after it went up.
void PresentHelp(AppState& app);
