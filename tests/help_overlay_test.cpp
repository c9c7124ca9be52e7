// Help in the window: ? and F10 lay the key list of --help over the view
// until the next key or click, which does nothing else; half a second over
// a panel button shows what it does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/font.h"
#include "app/help.h"
#include "app/help_overlay.h"
#include "tests/support/app_fixture.h"

namespace {

using platform::EventType;

// A line of text on the dark backing, as the overlay draws it at (x, y).
bool ShowsLine(AppFixture& f, const std::string& text, int x, int y) {
    const int width = 8 * static_cast<int>(text.size());
    std::vector<uint32_t> want(static_cast<size_t>(width) * 16, HelpBacking);
    DrawLabel(text.c_str(), 0, 0, want.data(), width);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < width; ++c)
            if (f.ClientPixel(x + c, y + r) != want[static_cast<size_t>(r) * width + c]) return false;
    return true;
}

}  // namespace

TEST(HelpOverlay, HelpKeysShowTheKeyListUntilTheNextKeyOrClick) {
    struct Case {
        const char* what;
        uint16_t open;
        platform::Event close;
    } cases[] = {
        {"? then Space", platform::KeyHelp, {EventType::KeyDown, platform::KeySpace}},
        {"F10 then F3", platform::KeyF1 + 9, {EventType::KeyDown, platform::KeyF1 + 2}},
        {"? then a click on dr. model", platform::KeyHelp, {EventType::LButtonDown}},
        {"F10 then a right click", platform::KeyF1 + 9, {EventType::RButtonDown, 0, platform::ClientAt(300, 300)}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        if (c.close.type == EventType::LButtonDown)
            c.close.position = platform::ClientAt(f.ButtonX(BtnDrawModel), f.ButtonY(BtnDrawModel));
        const uint8_t mode = f->panel.option(BtnDrawModel);
        const float scale = f->view.ViewScale;
        f.Key(c.open);
        ASSERT_TRUE(f->help.open);
        PresentHelp(*f);
        // The first lines, in the panel's font on the backing, at the view's corner.
        EXPECT_TRUE(ShowsLine(f, "Keys and panel buttons:", 8, 38));
        EXPECT_TRUE(ShowsLine(f, KeyListLines(200)[1].substr(0, 14), 8, 54));
        EXPECT_EQ(f.ClientPixel(4, 34), HelpBacking);

        WindowProcedure(*f, c.close);
        f.Send(EventType::LButtonUp, f.ButtonX(BtnDrawModel), f.ButtonY(BtnDrawModel));
        EXPECT_FALSE(f->help.open);
        // The key or click that closed the list did nothing else.
        EXPECT_EQ(f->panel.option(BtnDrawModel), mode);
        EXPECT_EQ(f->view.ViewScale, scale);
        EXPECT_EQ(f->panel.button(BtnDrawModel).state, 0);
    }
}

// Every key, button and mouse action of --help is in the list, in its order.
TEST(HelpOverlay, TheListHoldsWhatHelpSays) {
    std::string joined;
    for (const std::string& line : KeyListLines(1000)) joined += line + "\n";
    const std::string help = HelpText();
    size_t at = 0;
    for (const HelpSection& section : HelpSections()) {
        if (section.title == "Options" || section.title == "Exit status") continue;
        for (const HelpEntry& e : section.entries) {
            const size_t found = joined.find(e.text, at);
            ASSERT_NE(found, std::string::npos) << e.text;
            at = found;
        }
    }
    // Wrapped narrower, no line is longer than asked.
    for (const std::string& line : KeyListLines(60)) EXPECT_LE(line.size(), 60u) << line;
}

TEST(HelpOverlay, HalfASecondOverAButtonShowsWhatItDoes) {
    AppFixture f;
    f->strip.shown = true;
    f->strip.now = 10;
    f.Send(EventType::MouseMove, f.ButtonX(BtnZoomIn), f.ButtonY(BtnZoomIn));
    f->strip.now = 10 + TipDelay - 0.01;
    PresentHelp(*f);
    EXPECT_EQ(f->help.tipFor, 0);
    f->strip.now = 10 + TipDelay;
    PresentHelp(*f);
    ASSERT_EQ(f->help.tipFor, BtnZoomIn);
    const std::string line = ButtonHelpLine(BtnZoomIn);
    EXPECT_EQ(line.rfind("F3, keypad +: \"zoom in\": draw the object 1.2 times larger", 0), 0u) << line;
    EXPECT_NE(HelpText().find("draw the object 1.2 times larger"), std::string::npos);
    // Beside the panel, at the button's row, inside the view.
    EXPECT_LE(f->help.tipX + f->help.tipWidth, f->view.geometry.ViewWidth);
    EXPECT_TRUE(ShowsLine(f, line.substr(0, 20), f->help.tipX + 8, f->help.tipY + 8));

    // Moving within the button keeps it; off the panel, or a press, ends it.
    f.Send(EventType::MouseMove, f.ButtonX(BtnZoomIn) + 3, f.ButtonY(BtnZoomIn));
    PresentHelp(*f);
    EXPECT_EQ(f->help.tipFor, BtnZoomIn);
    f.Send(EventType::LButtonDown, f.ButtonX(BtnZoomIn), f.ButtonY(BtnZoomIn));
    PresentHelp(*f);
    EXPECT_EQ(f->help.tipFor, 0);
    f.Send(EventType::MouseMove, 300, 300);
    f->strip.now += 5;
    PresentHelp(*f);
    EXPECT_EQ(f->help.tipFor, 0);

    // Headless pictures have no tips unless they have the strip.
    f->strip.shown = false;
    f.Send(EventType::MouseMove, f.ButtonX(BtnRotary), f.ButtonY(BtnRotary));
    f->strip.now += 5;
    PresentHelp(*f);
    EXPECT_EQ(f->help.tipFor, 0);
}
