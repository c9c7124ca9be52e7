// The strip beside the mode name: what the last action did, for a few
// seconds, so that a desktop user who never sees standard error still hears
// of it; before the first key it offers the help key.
#pragma once

#include <string>

struct AppState;

struct MessageStrip {
    bool shown = false;  // the window always; headless only with --messages
    bool hint = true;    // "? for keys" until the first key
    std::string text;
    double until = 0;  // strip clock at which the text goes
    double now = 0;    // seconds: the wall clock in a window, passes / 60 headless
    std::string drawn;
    bool stale = true;  // something drew over the strip
};

constexpr double MessageSeconds = 4.0;
extern const char* const HelpHint;

// Says text as "quorvane: TEXT" on standard error and in the strip.
void Say(AppState& app, const std::string& text);
// The strip alone, for what standard error has been told already.
void ShowInStrip(AppState& app, const std::string& text);

// Client column where the strip starts, right of the mode name.
int MessageStripLeft(const AppState& app);
// What the strip should show now: the message, the hint, or nothing.
std::string StripText(const MessageStrip& strip);
// Redraws the strip when what it should show changed.
void DrawMessageStrip(AppState& app);
