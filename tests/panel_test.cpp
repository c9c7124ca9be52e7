#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/app_fixture.h"
#include "tests/support/panel_expect.h"

// The three columns, rows of 18 pixels with 2-pixel gaps from y = 2, and
// identifiers equal to positions: a typo in any rectangle shows here.
TEST(Panel, ButtonsLieOnTheGrid) {
    Panel panel;
    const int columns[3][2] = {{2, 85}, {130, 212}, {258, 340}};
    const int perColumn[3] = {12, 12, 6};
    int index = 0;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < perColumn[c]; ++row, ++index) {
            const PanelButton& b = panel.buttons[index];
            SCOPED_TRACE(b.label);
            EXPECT_EQ(b.identifier, index + 1);
            EXPECT_EQ(b.x0, columns[c][0]);
            EXPECT_EQ(b.x1, columns[c][1]);
            EXPECT_EQ(b.y0, 2 + 20 * row);
            EXPECT_EQ(b.y1, 20 + 20 * row);
            EXPECT_EQ(std::strlen(b.label), 10u);
            EXPECT_LT(b.current, b.optionCount);
            EXPECT_EQ(b.state, 0);
            for (int o = 0; b.optionLabels && o < b.optionCount; ++o) EXPECT_EQ(std::strlen(b.optionLabels[o]), 4u);
        }
    EXPECT_EQ(index, PanelButtonCount);
}

TEST(Panel, DrawnToThePixelAndPresentedAtTheTopRight) {
    AppFixture f;
    const std::vector<uint32_t>& image = f->view.buffers.PanelImage;
    std::vector<uint32_t> want = ExpectedPanel(f->panel);
    EXPECT_TRUE(image == want) << DescribeDifferences(image, want, PanelWidth);

    // Spot checks that do not go through the expectation builder.
    EXPECT_EQ(image[2 * PanelWidth + 2], Green);     // top-left corner of "rotary"
    EXPECT_EQ(image[20 * PanelWidth + 85], Green);   // bottom-right corner, inclusive
    EXPECT_EQ(image[21 * PanelWidth + 85], 0u);      // the gap between rows
    EXPECT_EQ(image[10 * PanelWidth + 86], 0u);      // just outside the frame

    const int left = f->view.geometry.ScreenWidth - PanelWidth;
    for (int y = 0; y < PanelHeight; ++y)
        for (int x = 0; x < PanelWidth; ++x)
            ASSERT_EQ(f.ClientPixel(left + x, y), image[y * PanelWidth + x]) << "(" << x << ", " << y << ")";
}

TEST(Panel, OptionLabelFollowsTheCurrentOption) {
    AppFixture f;
    f.Key(0x7B, 3);  // "rotary" to "cust"
    std::vector<uint32_t> want = ExpectedPanel(f->panel);
    EXPECT_TRUE(f->view.buffers.PanelImage == want) << DescribeDifferences(f->view.buffers.PanelImage, want, PanelWidth);
    // "cust" at x0 + 93 differs from "y   ": the caption row really changed.
    Panel start;
    EXPECT_FALSE(ExpectedPanel(start) == want);
}

// The press marks the button at once; any release redraws the panel, which
// removes the mark.
TEST(Panel, PressedMarkShowsUntilTheRelease) {
    AppFixture f;
    const PanelButton& b = f->panel.button(BtnTexture);
    f.Send(platform::EventType::LButtonDown, f.ButtonX(BtnTexture), f.ButtonY(BtnTexture));

    std::vector<uint32_t> want = ExpectedPanel(f->panel);
    for (int x = b.x0 + 2; x <= b.x1 - 2; ++x)
        want[(b.y0 + 2) * PanelWidth + x] = want[(b.y1 - 2) * PanelWidth + x] = Green;
    for (int y = b.y0 + 2; y <= b.y1 - 2; ++y)
        want[y * PanelWidth + b.x0 + 2] = want[y * PanelWidth + b.x1 - 2] = Green;
    EXPECT_TRUE(f->view.buffers.PanelImage == want) << DescribeDifferences(f->view.buffers.PanelImage, want, PanelWidth);
    const int left = f->view.geometry.ScreenWidth - PanelWidth;
    EXPECT_EQ(f.ClientPixel(left + b.x0 + 2, b.y0 + 2), Green);

    f.Send(platform::EventType::LButtonUp, 100, 500);  // elsewhere
    want = ExpectedPanel(f->panel);
    EXPECT_TRUE(f->view.buffers.PanelImage == want) << DescribeDifferences(f->view.buffers.PanelImage, want, PanelWidth);
    EXPECT_EQ(f.ClientPixel(left + b.x0 + 2, b.y0 + 2), 0u);
}
