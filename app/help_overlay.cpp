/*
 * Draws help text into pixel images at font size and presents them over the view: a list in
 * columns that stays until it is closed, and a small tip for the hovered panel button. Compose
 * builds both images, the list once when OpenKeyList runs, the tip inside PresentHelp when another
 * button is due. PresentHelp is meant to run each pass and decides from app.help and the clock in
 * app.strip.now what goes up, so it relies on HoverPanelButton having recorded the pointer's
 * moves.
 */
#include "app/help_overlay.h"

#include <algorithm>
#include <string>

#include "app/font.h"
#include "app/help.h"
#include "app/state.h"
#include "platform/platform.h"

namespace {

constexpr int Margin = 8;

// Lines on a dark backing, Margin around them.
void Compose(const std::vector<std::vector<std::string>>& columns, int columnWidth, std::vector<uint32_t>& image,
             int& width, int& height) {
    size_t rows = 0;
    for (const auto& c : columns) rows = std::max(rows, c.size());
    // The added Margin is the left one, by which every label is shifted: two columns of 600 pixels
    // give an image 1208 wide, with text starting at 8 and 608.
    width = static_cast<int>(columns.size()) * columnWidth + Margin;
    height = static_cast<int>(rows) * 16 + 2 * Margin;
    image.assign(static_cast<size_t>(width) * height, HelpBacking);
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t r = 0; r < columns[c].size(); ++r)
            DrawLabel(columns[c][r].c_str(), Margin + static_cast<int>(c) * columnWidth, Margin + static_cast<int>(r) * 16,
                      image.data(), width);
}

// Cut to what a glyph row of `chars` holds.
std::string Fitted(std::string line, size_t chars) {
    if (line.size() > chars) line.resize(chars);
    return line;
}

}  // namespace

void OpenKeyList(AppState& app) {
    HelpOverlay& h = app.help;
    const ViewGeometry& g = app.view.geometry;
    // Laid out in font pixels, presented at the panel's factor.
    const int usableWidth = g.ViewWidth / g.uiScale - 2 * Margin, usableHeight = g.ViewHeight / g.uiScale - 2 * Margin;
    // Below 128 by 16 font pixels the list stays closed. The unsigned sizes worked out below
    // depend on it: a width under 16 would make chars wrap to a huge number, and a height under 16
    // would do the same to perColumn.
    if (usableWidth < 8 * 16 || usableHeight < 16) return;
    // As many columns of about 72 characters as the view holds.
    const int columnCount = std::max(1, usableWidth / (8 * 74));
    // A view 1216 wide at factor 1 leaves 1200 usable: two columns of 600 pixels, each 73
    // characters. The two characters taken off keep 16 pixels free between neighbouring columns.
    const int columnWidth = usableWidth / columnCount;
    const size_t chars = static_cast<size_t>(columnWidth / 8 - 2);
    const size_t perColumn = static_cast<size_t>(usableHeight / 16) - 1;
    std::vector<std::string> lines = KeyListLines(chars);
    std::vector<std::vector<std::string>> columns(static_cast<size_t>(columnCount));
    size_t next = 0;
    for (auto& column : columns) {
        while (next < lines.size() && column.size() < perColumn) {
            // No column starts blank or ends on a section's title.
            if (column.empty() && lines[next].empty()) ++next;
            // A blank line needs at least four free rows, for itself, the title and two lines
            // after it. With perColumn 40 it is still placed at row 36, but at 37 the column ends
            // and the next one skips the blank.
            if (next < lines.size() && lines[next].empty() && column.size() + 3 >= perColumn) break;
            if (next < lines.size()) column.push_back(Fitted(lines[next++], chars));
        }
    }
    if (next < lines.size()) columns.back().back() = Fitted("... the rest: quorvane --help", chars);
    Compose(columns, columnWidth, h.image, h.width, h.height);
    h.open = true;
}

bool CloseKeyList(AppState& app) {
    if (!app.help.open) return false;
    // The image is kept, but only the flag makes PresentHelp draw it; opening again lays the list
    // out afresh for the view's size at that time.
    app.help.open = false;
    return true;
}

void HoverPanelButton(AppState& app, uint16_t identifier) {
    HelpOverlay& h = app.help;
    h.hovered = identifier;
    // The delay restarts even when the same button is named again, so a press takes down a tip
    // that was showing.
    h.hoveredSince = app.strip.now;
    h.tipFor = 0;
}

void PresentHelp(AppState& app) {
    HelpOverlay& h = app.help;
    const ViewGeometry& g = app.view.geometry;
    const int scale = g.uiScale;
    if (h.open) platform::PresentScaled(h.image.data(), h.width, h.height, 0, g.stripHeight, scale);
    // Tips are for the window, like the strip.
    const bool tip = app.strip.shown && !h.open && h.hovered != 0 && app.strip.now - h.hoveredSince >= TipDelay;
    if (!tip) {
        h.tipFor = 0;
        return;
    }
    // tipFor says which button the tip image was composed for, so the wrapping and drawing are not
    // repeated on each pass while the pointer rests.
    if (h.tipFor != h.hovered) {
        const int chars = std::min(g.ViewWidth / scale - 4 * Margin, 8 * 100) / 8;
        if (chars < 16) return;
        std::string text = ButtonHelpLine(h.hovered);
        std::vector<std::string> lines;
        while (!text.empty()) {
            // The search includes index chars, so a line may fill the full width with its space
            // just beyond, and the erase below drops that space. With chars 20, "shows the hidden
            // edges again" breaks at index 16 and leaves "edges again".
            size_t end = text.size() <= static_cast<size_t>(chars) ? text.size() : text.rfind(' ', chars);
            if (end == std::string::npos || end == 0) end = std::min(text.size(), static_cast<size_t>(chars));
            lines.push_back(text.substr(0, end));
            text.erase(0, std::min(text.size(), end + 1));
        }
        size_t longest = 0;
        for (const std::string& l : lines) longest = std::max(longest, l.size());
        // Compose adds one Margin to the column width, so a longest line of 40 characters gives
        // 320 + 8 + 8 pixels, a margin on either side.
        Compose({lines}, static_cast<int>(longest) * 8 + Margin, h.tip, h.tipWidth, h.tipHeight);
        // Beside the panel, at the button's row, inside the view.
        const PanelButton& b = app.panel.button(static_cast<ButtonId>(h.hovered));
        const int top = g.stripHeight + Margin * scale;
        h.tipX = std::max(0, g.ViewWidth - (Margin + h.tipWidth) * scale);
        // The inner max keeps the upper bound from falling below top when the tip is taller than
        // the view, which std::clamp does not allow. With a strip of 20, a view of 600, factor 1
        // and a tip 48 high, a button at 590 gets its tip at 572.
        h.tipY = std::clamp(b.y0 * scale, top, std::max(top, g.ViewHeight + g.stripHeight - h.tipHeight * scale));
        h.tipFor = h.hovered;
    }
    platform::PresentScaled(h.tip.data(), h.tipWidth, h.tipHeight, h.tipX, h.tipY, scale);
}
