/*
 * Paints the expected panel into a plain pixel vector and lists where another picture departs from
 * it. Each button's frame goes down before its own text, so ink wins where the two meet.
 */
#include "tests/support/panel_expect.h"

#include <cstdio>

#include "app/font.h"

// Nothing is clipped, so the caller keeps the ink inside the image. Characters advance eight
// columns: the third one of a text at x = 10 starts at column 26.
void ExpectText(std::vector<uint32_t>& image, int pitch, const char* text, int x, int y) {
    for (int k = 0; text[k]; ++k)
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 8; ++i)
                if (FontInk(static_cast<uint8_t>(text[k]), r, i))
                    image[static_cast<size_t>(y + r) * pitch + x + 8 * k + i] = White;
}

std::vector<uint32_t> ExpectedPanel(const Panel& panel) {
    std::vector<uint32_t> image(PanelWidth * PanelHeight, 0);
    for (const PanelButton& b : panel.buttons) {
        for (int x = b.x0; x <= b.x1; ++x) image[b.y0 * PanelWidth + x] = image[b.y1 * PanelWidth + x] = Green;
        for (int y = b.y0; y <= b.y1; ++y) image[y * PanelWidth + b.x0] = image[y * PanelWidth + b.x1] = Green;
        ExpectText(image, PanelWidth, b.label, b.x0 + 3, b.y0);
        if (b.optionLabels) ExpectText(image, PanelWidth, b.optionLabels[b.current], b.x0 + 93, b.y0);
    }
    return image;
}

std::string DescribeDifferences(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int pitch) {
    std::string out;
    int shown = 0;
    size_t count = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] == want[i]) continue;
        ++count;
        // Only the first eight differences are listed, but count covers them all. With a pitch of
        // 400, index 805 reads as (5, 2).
        if (shown++ < 8) {
            char line[96];
            std::snprintf(line, sizeof line, "  (%zu, %zu): got %08X want %08X\n", i % pitch, i / pitch, got[i], want[i]);
            out += line;
        }
    }
    if (got.size() != want.size()) out += "  sizes differ\n";
    return std::to_string(count) + " pixels differ\n" + out;
}
