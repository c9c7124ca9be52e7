/*
 * Keeps a short text beside the mode name and repaints it when it changes. Say and ShowInStrip
 * store the text with its end on the strip's clock, StripText picks message, hint or nothing from
 * that state, and DrawMessageStrip compares the pick with what it last drew.
 */
#include "app/messages.h"

#include <cstdio>
#include <vector>

#include "app/font.h"
#include "app/state.h"
#include "platform/platform.h"

const char* const HelpHint = "? for keys";

void ShowInStrip(AppState& app, const std::string& text) {
    MessageStrip& s = app.strip;
    s.text = text;
    s.until = s.now + MessageSeconds;
}

void Say(AppState& app, const std::string& text) {
    std::fprintf(stderr, "quorvane: %s\n", text.c_str());
    ShowInStrip(app, text);
}

int MessageStripLeft(const AppState& app) { return (10 + 8 * ModeNameLength + 16) * app.view.geometry.uiScale; }

std::string StripText(const MessageStrip& s) {
    if (!s.text.empty() && s.now < s.until) return s.text;
    return s.hint ? HelpHint : "";
}

void DrawMessageStrip(AppState& app) {
    MessageStrip& s = app.strip;
    if (!s.shown) return;
    std::string text = StripText(s);
    if (text == s.drawn && !s.stale) return;
    s.drawn = text;
    s.stale = false;
    const int left = MessageStripLeft(app);
    const int scale = app.view.geometry.uiScale;
    const int width = (app.view.geometry.ViewWidth - left) / scale;
    if (width < 8) return;
    // What does not fit is cut; control bytes would print as odd glyphs.
    if (text.size() > static_cast<size_t>(width / 8)) text.resize(static_cast<size_t>(width / 8));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    // The image starts all zero and spans the whole strip, so a short text also wipes what is left
    // of a longer one.
    std::vector<uint32_t> image(static_cast<size_t>(width) * 16, 0);
    DrawLabel(text.c_str(), 0, 0, image.data(), width);
    platform::PresentScaled(image.data(), width, 16, left, 10 * scale, scale);
}
