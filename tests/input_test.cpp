#include <gtest/gtest.h>

#include <string>
#include <cstring>
#include <vector>

#include "app/help.h"
#include "app/options.h"
#include "pipeline/frame_driver.h"
#include "pipeline/passes.h"
#include "tests/support/app_fixture.h"
#include "tests/support/panel_expect.h"

using platform::EventType;

namespace {

std::vector<uint8_t> CurrentOptions(const AppState& app) {
    std::vector<uint8_t> o;
    for (const PanelButton& b : app.panel.buttons) o.push_back(b.current);
    return o;
}

}  // namespace

// A key and a click on its button advance the same option the same way,
// wrapping after the last, and the panel shows the new option at once.
TEST(Input, KeysAndClicksCycleOptions) {
    struct Case {
        uint16_t key;
        ButtonId button;
        std::vector<uint8_t> sequence;  // options after each press
    } cases[] = {
        {0x7B, BtnRotary, {1, 2, 3, 0}},
        {0x20, BtnDrawModel, {16, 17}},  // on to the last mode: the wrap is below
        {0x71, BtnCurrentObject, {1, 2, 3, 4, 5, 0}},
        {0x57, BtnSetTextureArea, {0, 1}},
        {0x49, BtnLongPipeSegments, {3, 0, 1, 2}},
        {0x6B, BtnZoomIn, {1, 0}},  // the second key of "zoom in"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        AppFixture byKey;
        AppFixture byClick;
        for (uint8_t want : c.sequence) {
            byKey.Key(c.key);
            byClick.Click(c.button);
            EXPECT_EQ(byKey->panel.option(c.button), want);
            EXPECT_EQ(CurrentOptions(*byClick), CurrentOptions(*byKey));
            EXPECT_EQ(byKey->input.PendingCommand, 0) << "the command runs within the same call";
        }
        std::vector<uint32_t> want = ExpectedPanel(byKey->panel);
        EXPECT_TRUE(byKey->view.buffers.PanelImage == want) << DescribeDifferences(byKey->view.buffers.PanelImage, want, PanelWidth);
    }
}

TEST(Input, ASpaceForEveryModeReturnsToTheStartMode) {
    AppFixture f;
    f.Key(0x20, RenderModeCount - 1 - static_cast<int>(StartMode));
    EXPECT_EQ(static_cast<int>(f->Mode()), RenderModeCount - 1);
    f.Key(0x20);
    EXPECT_EQ(static_cast<int>(f->Mode()), 0);
    f.Key(0x20, static_cast<int>(StartMode));
    EXPECT_EQ(f->Mode(), StartMode);
}

// A record added to a copy of the mode table is offered by every surface
// that lists modes, with no count written anywhere else.
TEST(Input, ARecordAddedToTheModeTableIsReachedEverywhere) {
    std::vector<ModeRecord> records(std::begin(ModeTable), std::end(ModeTable));
    ModeRecord added = ModeTable[static_cast<int>(RenderMode::Gouraud)];
    std::memcpy(added.name, "Added for the test                  ", ModeNameLength);
    records.push_back(added);
    const ModeSet modes{records, StartMode};
    const int last = RenderModeCount;
    const std::string n = std::to_string(last);

    EXPECT_TRUE(ModeList(modes).ends_with("\n" + n + " Added for the test\n")) << ModeList(modes);
    EXPECT_EQ(ModeList(modes), ModeList() + n + " Added for the test\n");

    struct Case {
        const char* value;
        const ModeSet* modes;
        bool accepted;
    };
    const std::string before = std::to_string(last - 1), after = std::to_string(last + 1);
    const Case cases[] = {{n.c_str(), &modes, true},
                          {after.c_str(), &modes, false},
                          {n.c_str(), &AllModes, false},
                          {before.c_str(), &AllModes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Options o;
        std::string error;
        EXPECT_EQ(ParseOptions({"--mode", c.value}, o, error, *c.modes), c.accepted) << error;
        if (c.accepted) {
            EXPECT_EQ(o.mode, std::atoi(c.value));
        } else {
            EXPECT_EQ(error, "--mode wants a number from 0 to " + std::to_string(c.modes->Count() - 1));
        }
    }

    AppFixture f;
    f->modes = modes;
    f->panel = Panel(modes);
    EXPECT_EQ(f->Mode(), StartMode);
    f.Key(platform::KeySpace, last - static_cast<int>(StartMode));
    EXPECT_EQ(static_cast<int>(f->Mode()), last);
    EXPECT_STREQ(f->ModeNow().name, added.name);
    f.Key(platform::KeySpace);
    EXPECT_EQ(static_cast<int>(f->Mode()), 0);

    const std::string help = HelpText(modes);
    EXPECT_NE(help.substr(0, 120), HelpText().substr(0, 120)) << "the summary counts the modes";
    const std::vector<HelpSection> sections = HelpSections(modes);  // the entry lives in it
    const HelpEntry& modeOption = sections[0].entries[3];
    EXPECT_EQ(modeOption.term, "--mode N");
    EXPECT_NE(modeOption.text.find("shading mode N, 0 to " + n + " (default 15, \"Real Phongs Shading\")"),
              std::string::npos);
    EXPECT_NE(help.find("the next of the " + after + " shading modes"), std::string::npos);
}

// Shared keys act on the first button that lists them and never on the
// later ones.
TEST(Input, SharedKeysReachOnlyTheFirstButton) {
    struct Case {
        uint16_t key;
        ButtonId reached;  // the later buttons with the same key stay as they are
    } cases[] = {{'F', BtnDisplacementFactor}, {'H', BtnRemoveUnusedVertices}, {'I', BtnLongPipeSegments}};
    for (const Case& c : cases) {
        AppFixture f;
        std::vector<uint8_t> before = CurrentOptions(*f);
        f.Key(c.key);
        std::vector<uint8_t> after = CurrentOptions(*f);
        for (int i = 0; i < PanelButtonCount; ++i)
            EXPECT_EQ(after[i], i + 1 == c.reached ? (before[i] + 1) % f->panel.buttons[i].optionCount : before[i])
                << "key " << static_cast<char>(c.key) << ", button " << i + 1;
    }
}

TEST(Input, UpArrowAndUnlistedKeysChangeNothing) {
    for (uint16_t key : {uint16_t{0x26}, uint16_t{'J'}, uint16_t{'X'}}) {
        AppFixture f;  // no answer: the X key's dialog is cancelled
        std::vector<uint8_t> before = CurrentOptions(*f);
        std::vector<uint32_t> texture = f->scene.maps.TextureImage;
        f.Key(key);
        EXPECT_EQ(CurrentOptions(*f), before) << key;
        EXPECT_TRUE(f->scene.maps.TextureImage == texture) << key;
        EXPECT_FALSE(f->quitPosted);
    }
}

// A press on one button and a release on another post nothing; the first
// stays pressed and a later release over it posts its command.
TEST(Input, ReleaseOverAnotherButtonPostsNothing) {
    AppFixture f;
    std::vector<uint8_t> before = CurrentOptions(*f);
    f.Send(EventType::LButtonDown, f.ButtonX(BtnZoomIn), f.ButtonY(BtnZoomIn));
    f.Send(EventType::LButtonUp, f.ButtonX(BtnTexture), f.ButtonY(BtnTexture));
    EXPECT_EQ(CurrentOptions(*f), before);
    EXPECT_EQ(f->view.ViewScale, 490.0f);
    EXPECT_EQ(f->panel.button(BtnZoomIn).state, 1);
    EXPECT_EQ(f->panel.button(BtnTexture).state, 0);

    f.Send(EventType::LButtonUp, f.ButtonX(BtnZoomIn), f.ButtonY(BtnZoomIn));
    EXPECT_EQ(f->panel.button(BtnZoomIn).state, 0);
    EXPECT_EQ(f->view.ViewScale, 490.0f * 1.2f);
}

// Rectangles include their edges; the gap between two rows belongs to none.
TEST(Input, ButtonEdgesCountAndGapsDoNot) {
    AppFixture f;
    const int left = f->view.geometry.ScreenWidth - PanelWidth;
    struct Case {
        int x, y;
        bool hits;
    } cases[] = {{left + 2, 2, true}, {left + 85, 20, true}, {left + 86, 10, false}, {left + 40, 21, false},
                 {left + 1, 10, false}};
    for (const Case& c : cases) {
        AppFixture g;
        g.Send(EventType::LButtonDown, c.x, c.y);
        g.Send(EventType::LButtonUp, c.x, c.y);
        EXPECT_EQ(g->panel.option(BtnRotary), c.hits ? 1 : 0) << c.x - left << ", " << c.y;
    }
}

// 40 right and 8 down: each half is the distance / 4, taken modulo 256.
TEST(Input, CustomAngleDrag) {
    struct Case {
        int dx, dy, angleX, angleY;
    } cases[] = {{40, 8, 10, 2}, {-4, 0, 255, 0}, {3, -1, 0, 255}, {1024 + 7, 0, 1, 0}};
    for (const Case& c : cases) {
        AppFixture f;
        f.Key(0x7B, 3);  // "cust"
        f.Send(EventType::LButtonDown, 700, 500);
        f.Send(EventType::MouseMove, 700 + c.dx, 500 + c.dy);
        AdvanceRotation(*f);
        EXPECT_EQ(f->view.AngleX, c.angleX) << c.dx << ", " << c.dy;
        EXPECT_EQ(f->view.AngleY, c.angleY) << c.dx << ", " << c.dy;

        // The angles stay after the release, and moves no longer turn.
        f.Send(EventType::LButtonUp, 700 + c.dx, 500 + c.dy);
        f.Send(EventType::MouseMove, 100, 100);
        AdvanceRotation(*f);
        EXPECT_EQ(f->view.AngleX, c.angleX);
        EXPECT_EQ(f->view.AngleY, c.angleY);
    }
}

// A left drag in the view that means nothing else turns the object:
// "rotary" goes to cust, and its label says so, as three F12s would. A press
// that has another receiver, or none outside the view, leaves it.
TEST(Input, AViewDragWithNoOtherMeaningSwitchesToCustAndTurns) {
    AppFixture byKey;
    byKey.Key(0x7B, 3);
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        int x, y;
        bool turns;
    } cases[] = {
        {"the view", {}, 700, 500, true},
        {"the view's corner pixel", {}, 0, 30, false},  // a zero column is no drag start
        {"the view's last pixel", {}, 1519, 1009, true},
        {"a corner of the texture area", {'W'}, 9, 39, false},
        {"beside a swept surface", {0x71, 0x71, 0x71}, 700, 500, false},
        {"the long pipe's path view", {}, 700, 500, false},
        {"a panel button", {}, 1600, 10, false},
        {"below the panel", {}, 1600, 400, false},
        {"below the view", {}, 700, 1040, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        for (uint16_t key : c.keys) f.Key(key);
        if (std::string(c.what) == "the long pipe's path view") f->panel.button(BtnLongPipe).current = 1;
        if (c.keys == std::vector<uint16_t>{'W'}) DrawTextureArea(ViewTargetsOf(f->view), f->view.TextureArea);
        const uint8_t rotary = f->panel.option(BtnRotary);
        f.Send(EventType::LButtonDown, c.x, c.y);
        f.Send(EventType::MouseMove, c.x - 40, c.y - 8);
        if (!c.turns) {
            EXPECT_EQ(f->panel.option(BtnRotary), rotary);
            continue;
        }
        EXPECT_EQ(f->panel.option(BtnRotary), RotaryCustom);
        EXPECT_TRUE(f->view.buffers.PanelImage == byKey->view.buffers.PanelImage) << "the label shows cust";
        AdvanceRotation(*f);
        EXPECT_EQ(f->view.AngleX, 256 - 10);
        EXPECT_EQ(f->view.AngleY, 256 - 2);
        f.Send(EventType::LButtonUp, c.x - 40, c.y - 8);
        // From then on it is cust's own drag.
        f.Send(EventType::LButtonDown, 700, 500);
        f.Send(EventType::MouseMove, 740, 508);
        AdvanceRotation(*f);
        EXPECT_EQ(f->view.AngleX, 10);
        EXPECT_EQ(f->view.AngleY, 2);
    }
}

// The top-left handle covers view columns left - 3 .. left + 2; a press
// and a drag take the view pixel under the pointer, and a drag keeps the
// corner inside the handle bounds however far the pointer goes.
TEST(Input, TextureAreaHandlesDragWithinBounds) {
    AppFixture f;
    const ViewGeometry& g = f->view.geometry;
    f.Key('W');        // "set t.area" on
    f.Key(0x71, 3);    // "r.s.": a press outside the profile area would arm a segment drag
    DrawTextureArea(ViewTargetsOf(f->view), f->view.TextureArea);

    // View (9, 9) is the handle's last pixel.
    f.Send(EventType::LButtonDown, 9, 39);
    EXPECT_EQ(f->input.TextureHandleDrag, 2);
    EXPECT_EQ(f->editors.profile.SegmentDragArmed, 0) << "a handle press skips the rest of the press";
    f.Send(EventType::MouseMove, -500, -900);
    EXPECT_EQ(f->view.TextureArea[0], 6.0f);
    EXPECT_EQ(f->view.TextureArea[1], 6.0f);
    f.Send(EventType::MouseMove, 30000, 30000);
    EXPECT_EQ(f->view.TextureArea[0], static_cast<float>(g.ViewWidth - 6));
    EXPECT_EQ(f->view.TextureArea[1], static_cast<float>(g.ViewHeight - 6));
    f.Send(EventType::MouseMove, 100, 230);
    EXPECT_EQ(f->view.TextureArea[0], 100.0f);
    EXPECT_EQ(f->view.TextureArea[1], 200.0f);
    f.Send(EventType::LButtonUp, 100, 230);
    EXPECT_EQ(f->input.TextureHandleDrag, 0);
    f.Send(EventType::MouseMove, 300, 300);
    EXPECT_EQ(f->view.TextureArea[0], 100.0f);
    EXPECT_EQ(f->view.TextureArea[2], static_cast<float>(g.ViewWidth - 7));

    // The bottom-right handle, centred on (right, bottom).
    const int right = g.ViewWidth - 7, bottom = g.ViewHeight - 7;
    f.Send(EventType::LButtonDown, right, bottom + 30);
    EXPECT_EQ(f->input.TextureHandleDrag, 1);
    f.Send(EventType::MouseMove, 30000, 30000);
    EXPECT_EQ(f->view.TextureArea[2], static_cast<float>(g.ViewWidth - 6));
    EXPECT_EQ(f->view.TextureArea[3], static_cast<float>(g.ViewHeight - 6));
    EXPECT_EQ(f->view.TextureArea[0], 100.0f);
}

TEST(Input, TextureHandlesNeedSetTextureAreaAndAHit) {
    struct Case {
        bool areaOn;
        int x, y;
    } cases[] = {{false, 8, 37}, {true, 11, 39}, {true, 10, 40}, {true, 4, 33}};
    for (const Case& c : cases) {
        AppFixture f;
        if (c.areaOn) f.Key('W');
        DrawTextureArea(ViewTargetsOf(f->view), f->view.TextureArea);
        f.Send(EventType::LButtonDown, c.x, c.y);
        EXPECT_EQ(f->input.TextureHandleDrag, 0) << c.areaOn << " " << c.x << ", " << c.y;
    }
}

// dx = previous - current: dragging right and up moves the picture right
// and up.
TEST(Input, RightDragScrollsTheTexture) {
    AppFixture f;
    std::vector<uint32_t>& t = f->scene.maps.TextureImage;
    for (int i = 0; i < MapTexels; ++i) t[i] = static_cast<uint32_t>(i);
    const std::vector<uint32_t> old = t;
    f.Send(EventType::RButtonDown, 500, 600);
    f.Send(EventType::MouseMove, 503, 598);  // dx = -3, dy = 2
    for (int r : {0, 100, 509})
        for (int c : {3, 200, 511}) EXPECT_EQ(t[r * 512 + c], old[(r + 2) * 512 + c - 3]) << r << ", " << c;
    EXPECT_EQ(t[511 * 512 + 100], old[511 * 512 + 97]);  // last rows keep theirs, then shift
    EXPECT_EQ(t[100 * 512 + 1], old[102 * 512 + 1]);     // first columns likewise

    const std::vector<uint32_t> moved = t;
    f.Send(EventType::MouseMove, 503, 598);  // no motion, no change
    EXPECT_TRUE(t == moved);
    f.Send(EventType::RButtonUp, 503, 598);
    f.Send(EventType::MouseMove, 600, 700);
    EXPECT_TRUE(t == moved);
}

TEST(Input, EscapeAndCloseQuitWithZero) {
    for (platform::Event e : {platform::Event{EventType::KeyDown, 0x1B}, platform::Event{EventType::Destroy}}) {
        AppFixture f;
        f->quitCode = 7;
        WindowProcedure(*f, e);
        EXPECT_TRUE(f->quitPosted);
        EXPECT_EQ(f->quitCode, 0);
    }
}

// While the long pipe is edited the left button does not turn the view;
// the right button does, and its release ends the turn.
TEST(Input, LongPipeEditingTurnsWithTheRightButton) {
    AppFixture f;
    f.Click(BtnLongPipe);  // "edit"
    f.Send(EventType::LButtonDown, 700, 500);
    f.Send(EventType::MouseMove, 740, 500);
    EXPECT_EQ(f->input.CustomAngles, DragAngles{});
    f.Send(EventType::LButtonUp, 740, 500);

    f.Send(EventType::RButtonDown, 700, 500);
    f.Send(EventType::MouseMove, 740, 508);
    AdvanceRotation(*f);
    EXPECT_EQ(f->view.AngleX, 10);
    EXPECT_EQ(f->view.AngleY, 2);
    f.Send(EventType::RButtonUp, 740, 508);
    f.Send(EventType::MouseMove, 780, 508);
    EXPECT_EQ(f->input.CustomAngles, (DragAngles{10, 2}));
}

// A wheel notch is one press of a zoom button as its key: the option
// advances, the panel is redrawn, once a notch. Towards the screen it
// scales by the button's 1.2; away by 1 / 1.2 rather than the button's 0.8,
// so that notches in and out cancel exactly.
TEST(Input, WheelNotchesPressTheZoomButtons) {
    struct Case {
        int32_t notches;
        uint16_t key;
        int presses;
        float scale;
    } cases[] = {
        {3, platform::KeyAdd, 3, 490.0f * 1.2f * 1.2f * 1.2f},
        {-2, platform::KeySubtract, 2, 490.0f / 1.2f / 1.2f},
        {0, 0, 0, 490.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notches);
        AppFixture byWheel, byKey;
        WindowProcedure(*byWheel, platform::Event{EventType::Wheel, 0, platform::ClientAt(700, 500), c.notches});
        if (c.presses) byKey.Key(c.key, c.presses);
        EXPECT_EQ(byWheel->view.ViewScale, c.scale);
        if (c.notches >= 0) {
            EXPECT_EQ(byWheel->view.ViewScale, byKey->view.ViewScale);
        }
        EXPECT_EQ(CurrentOptions(*byWheel), CurrentOptions(*byKey));
        EXPECT_TRUE(byWheel->view.buffers.PanelImage == byKey->view.buffers.PanelImage);
        EXPECT_EQ(byWheel->input.PendingCommand, 0);
    }
}

TEST(Input, WheelNotchesInAndOutCancelWhileTheKeysKeepTheirFactors) {
    auto wheel = [](AppFixture& f, int32_t n) {
        WindowProcedure(*f, platform::Event{EventType::Wheel, 0, platform::ClientAt(700, 500), n});
    };
    AppFixture f;
    for (int32_t n : {1, -1, 3, -5, 2, 7, -7}) wheel(f, n);
    EXPECT_EQ(f->view.ViewScale, 490.0f);
    for (int i = 0; i < 40; ++i) wheel(f, i % 2 ? -1 : 1);
    EXPECT_EQ(f->view.ViewScale, 490.0f);
    // F3 and F4 keep 1.2 and 0.8; the wheel then counts from where they left it.
    f.Key(platform::KeyF1 + 2);
    f.Key(platform::KeyF1 + 3);
    const float keyed = 490.0f * 1.2f * 0.8f;
    EXPECT_EQ(f->view.ViewScale, keyed);
    wheel(f, -4);
    wheel(f, 4);
    EXPECT_EQ(f->view.ViewScale, keyed);
}
