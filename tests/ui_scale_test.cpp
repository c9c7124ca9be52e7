// --ui-scale: the panel, the profile editor, the mode name, the message
// strip and the help drawn N times as large, and input that finds them
// where they are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/font.h"
#include "app/procedural.h"
#include "pipeline/overlays.h"
#include "tests/support/app_fixture.h"
#include "tests/support/panel_expect.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::EventType;

// Pixels of the client area, or of a picture, that differ from `image`
// with every pixel made a scale x scale block at (x, y); those that fall
// outside it count as differing.
int DifferFromScaled(const uint32_t* pixels, int pitch, int rows, int x, int y, const uint32_t* image, int width,
                     int height, int scale) {
    int differ = 0;
    for (int r = 0; r < height * scale; ++r)
        for (int c = 0; c < width * scale; ++c)
            differ += y + r >= rows || x + c >= pitch ||
                      pixels[static_cast<size_t>(y + r) * pitch + x + c] !=
                          image[static_cast<size_t>(r / scale) * width + c / scale];
    return differ;
}

int ClientDiffers(int x, int y, const std::vector<uint32_t>& image, int width, int height, int scale) {
    int w = 0, h = 0;
    const uint32_t* client = platform::ClientImage(w, h);
    return DifferFromScaled(client, w, h, x, y, image.data(), width, height, scale);
}

}  // namespace

TEST(UiScale, AtTwoEverySurfaceIsDrawnTwiceAsLargeBesideAViewThatGivesUpTheRoom) {
    AppFixture f({}, 1920, 1280, 2);
    const ViewGeometry& g = f->view.geometry;
    // The client stays the screen plus 30 rows; the panel takes 800
    // columns and the strip 60 rows of it.
    EXPECT_EQ(g.ViewWidth, 1120);
    EXPECT_EQ(g.ViewHeight, 1150);
    EXPECT_EQ(g.stripHeight, 60);
    int w = 0, h = 0;
    platform::ClientImage(w, h);
    EXPECT_EQ(h, 1310);

    EXPECT_EQ(ClientDiffers(1120, 0, ExpectedPanel(f->panel), PanelWidth, PanelHeight, 2), 0) << "the panel";

    f->strip.shown = true;
    DrawMessageStrip(*f);
    EXPECT_EQ(MessageStripLeft(*f), 2 * (10 + 8 * ModeNameLength + 16));
    const int stripWidth = (g.ViewWidth - MessageStripLeft(*f)) / 2;
    std::vector<uint32_t> strip(static_cast<size_t>(stripWidth) * 16, 0);
    DrawLabel("? for keys", 0, 0, strip.data(), stripWidth);
    EXPECT_EQ(ClientDiffers(MessageStripLeft(*f), 20, strip, stripWidth, 16, 2), 0) << "the strip";

    f.Key(platform::KeyF1 + 1, 3);  // "cur object" r.s.
    PresentProfileEditor(*f);
    EXPECT_EQ(ProfileAreaTop(g), 500) << "below the panel, which is taller now";
    EXPECT_EQ(ClientDiffers(1120, 500, f->view.buffers.ProfileImage, ProfileSize, ProfileSize, 2), 0) << "the editor";

    f.Key(platform::KeyHelp);
    ASSERT_TRUE(f->help.open);
    PresentHelp(*f);
    const HelpOverlay& help = f->help;
    EXPECT_LE(2 * help.width, g.ViewWidth) << "laid out for the view at the factor";
    EXPECT_EQ(ClientDiffers(0, 60, help.image, help.width, help.height, 2), 0) << "the key list";
    f.Key(platform::KeySpace);

    f->strip.now = 10;
    f.Send(EventType::MouseMove, f.ButtonX(BtnSpeed), f.ButtonY(BtnSpeed));
    f->strip.now = 10 + TipDelay;
    PresentHelp(*f);
    ASSERT_EQ(help.tipFor, BtnSpeed);
    EXPECT_LE(help.tipX + 2 * help.tipWidth, g.ViewWidth) << "inside the view";
    EXPECT_EQ(help.tipY, 60 + 2 * 8) << "at the button's row, below the strip";
    EXPECT_EQ(ClientDiffers(help.tipX, help.tipY, help.tip, help.tipWidth, help.tipHeight, 2), 0) << "the tip";
}

TEST(UiScale, AtTwoInputFindsWhatIsDrawnWhereItIsDrawn) {
    AppFixture f({}, 1920, 1280, 2);
    const ViewGeometry& g = f->view.geometry;
    const int left = PanelLeft(g);
    ASSERT_EQ(left, 1120);
    // Client positions and the button each one presses, if any.
    struct Case {
        int x, y;
        ButtonId hit;  // 0: none
    } cases[] = {
        {left + 2 * 2, 2 * 2, BtnRotary},                // the frame's first pixel
        {left + 2 * 85 + 1, 2 * 20 + 1, BtnRotary},      // the last one, inclusive
        {left + 2 * 86, 2 * 10, ButtonId{}},             // right of the frame
        {left + 2 * 299, 2 * 111, BtnLongPipeQuality},   // "Lp quality"
        {1920 - 400 + 299, 111, ButtonId{}},             // where it is at factor 1
        {left + 2 * 171, 2 * 51, BtnCurrentObject},      // "cur object"
        {left - 1, 2 * 10, ButtonId{}},                  // left of the panel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Panel before = f->panel;
        f.Send(EventType::LButtonDown, c.x, c.y);
        f.Send(EventType::LButtonUp, c.x, c.y);
        for (const PanelButton& b : f->panel.buttons) {
            const bool pressed = b.current != before.button(static_cast<ButtonId>(b.identifier)).current;
            EXPECT_EQ(pressed, b.identifier == c.hit) << b.label;
        }
    }
    while (f->panel.option(BtnCurrentObject) != CurObjRevolution) f.Key(platform::KeyF1 + 1);
    // A drag beside the panel arms no segment drag when it starts on the
    // scaled editor, and a handle under it follows in editor pixels.
    const int top = ProfileAreaTop(g);
    const uint16_t points[8][2] = {{50, 300}, {60, 100}, {200, 80}, {220, 250},
                                   {240, 260}, {300, 390}, {350, 200}, {380, 40}};
    std::memcpy(f->editors.profileEditor.controlPoints, points, sizeof points);
    PresentProfileEditor(*f);
    uint16_t* point = f->editors.profileEditor.controlPoints[2];
    // The square lies left of its point: columns x - 5 .. x - 1.
    f.Send(EventType::LButtonDown, left + 2 * 197 + 1, top + 2 * 81 + 1);
    EXPECT_EQ(f->editors.profile.ProfileDragActive, 1);
    EXPECT_EQ(f->editors.profile.ProfileDragHandle, 2);
    EXPECT_EQ(f->editors.profile.SegmentDragArmed, 0);
    f.Send(EventType::MouseMove, left + 2 * 150 + 1, top + 2 * 170 + 1);
    EXPECT_EQ(point[0], 150);
    EXPECT_EQ(point[1], 170);
    f.Send(EventType::MouseMove, 1919, 1309);
    EXPECT_EQ(point[0], 399);
    EXPECT_EQ(point[1], 399);
    f.Send(EventType::LButtonUp, 1919, 1309);
    while (f->panel.option(BtnCurrentObject) != CurObjFile) f.Key(platform::KeyF1 + 1);

    // The view starts below the scaled strip: a texture corner is found at
    // its view position plus 60 rows, and drags to where the pointer is.
    f.Key('W');  // "set t.area" on
    const int vx = g.ViewWidth - 7, vy = g.ViewHeight - 7;
    ASSERT_EQ(TextureAreaHandleAt(f->view.TextureArea, g.ViewWidth, g.ViewHeight, vx, vy), 1);
    f.Send(EventType::LButtonDown, vx, vy + 60);
    EXPECT_EQ(f->input.TextureHandleDrag, 1);
    f.Send(EventType::MouseMove, 500, 460);
    EXPECT_EQ(f->view.TextureArea[2], 500.0f);
    EXPECT_EQ(f->view.TextureArea[3], 400.0f);
    f.Send(EventType::LButtonUp, 500, 460);
    f.Key('W');
    // A left drag in the strip is not one in the view.
    f.Send(EventType::LButtonDown, 300, 59);
    f.Send(EventType::LButtonUp, 300, 59);
    EXPECT_FALSE(f->panel.CustomRotary());
    f.Send(EventType::LButtonDown, 300, 60);
    EXPECT_TRUE(f->panel.CustomRotary());
}

// The real program, headless: the same clicks at each factor's place of
// the buttons leave the same panel and mode name, one twice the size of
// the other; factor 1 is the default picture itself.
TEST(UiScale, HeadlessPicturesAtFactorTwoAndOne) {
    TempDir dir;
    struct Run {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
    };
    auto run = [&](const std::vector<std::string>& scale, int factor, const std::string& name) {
        const Panel panel;
        auto at = [&](ButtonId id) {
            const PanelButton& b = panel.button(id);
            return std::to_string(1920 - 400 * factor + factor * (b.x0 + b.x1) / 2) + " " +
                   std::to_string(factor * (b.y0 + b.y1) / 2);
        };
        std::string events;
        for (ButtonId id : {BtnRotary, BtnDrawModel}) events += "down " + at(id) + "\nup " + at(id) + "\n";
        events += "frames 2\n";
        const std::string eventsFile = WriteFile(dir / (name + ".events"), events);
        std::vector<std::string> args = {QUORVANE_BINARY, "--headless", "--messages", "--seed", "1", "--screen",
                                         "1920x1280", "--events", eventsFile, "--screenshot", dir / (name + ".png")};
        args.insert(args.end(), scale.begin(), scale.end());
        args.push_back(std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds");
        const ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.status, 0) << r.errors;
        Run out;
        EXPECT_TRUE(ReadPng(dir / (name + ".png"), out.pixels, out.width, out.height));
        return out;
    };
    const Run one = run({"--ui-scale", "1"}, 1, "one"), two = run({"--ui-scale", "2"}, 2, "two");
    const Run plain = run({}, 1, "default");
    ASSERT_EQ(one.pixels.size(), 1920u * 1310u);
    ASSERT_EQ(two.pixels.size(), one.pixels.size());
    EXPECT_TRUE(plain.pixels == one.pixels) << "--ui-scale 1 is the default";

    // The clicks pressed "rotary" and "dr. model" at both factors.
    Panel pressed;
    pressed.button(BtnRotary).current = RotaryX;
    pressed.button(BtnDrawModel).current = 16;
    const std::vector<uint32_t> want = ExpectedPanel(pressed);
    EXPECT_EQ(DifferFromScaled(one.pixels.data(), 1920, 1310, 1520, 0, want.data(), PanelWidth, PanelHeight, 1), 0);
    EXPECT_EQ(DifferFromScaled(two.pixels.data(), 1920, 1310, 1120, 0, want.data(), PanelWidth, PanelHeight, 2), 0);
    // The mode name and the strip's first words, cut from factor 1.
    auto cut = [&](int x, int y, int w, int h) {
        std::vector<uint32_t> out;
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c) out.push_back(one.pixels[static_cast<size_t>(r) * 1920 + c]);
        return out;
    };
    const std::vector<uint32_t> name = cut(10, 10, 8 * ModeNameLength, 16);
    EXPECT_NE(std::count(name.begin(), name.end(), 0u), 0) << "ink of the name";
    EXPECT_EQ(DifferFromScaled(two.pixels.data(), 1920, 1310, 20, 20, name.data(), 8 * ModeNameLength, 16, 2), 0);
    const int strip = 10 + 8 * ModeNameLength + 16;
    const std::vector<uint32_t> hint = cut(strip, 10, 8 * 10, 16);
    EXPECT_NE(std::count(hint.begin(), hint.end(), White), 0) << "ink of the hint";
    EXPECT_EQ(DifferFromScaled(two.pixels.data(), 1920, 1310, 2 * strip, 20, hint.data(), 8 * 10, 16, 2), 0);
}
