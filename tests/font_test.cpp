#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/font.h"
#include "app/panel.h"
#include "raster/modes.h"

namespace {

uint32_t Le(int offset, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | FontBitmap[offset + i];
    return v;
}

// The picture as any BMP reader sees it: rows stored bottom first, the
// most significant bit leftmost, colour 0 black.
bool PictureBlack(int x, int y) {
    int stored = 255 - y;
    uint8_t byte = FontBitmap[62 + 16 * stored + x / 8];
    return ((byte >> (7 - x % 8)) & 1) == 0;
}

std::string GlyphBits(int c) {
    std::string s;
    for (int r = 0; r < 16; ++r)
        for (int i = 0; i < 8; ++i) s += FontInk(static_cast<uint8_t>(c), r, i) ? '#' : '.';
    return s;
}

}  // namespace

TEST(Font, BitmapHeaderIsACompleteOneBitBmp) {
    struct Field {
        int offset, size;
        uint32_t value;
    } fields[] = {
        {2, 4, 4158}, {6, 4, 0},    {10, 4, 62}, {14, 4, 40}, {18, 4, 128}, {22, 4, 256}, {26, 2, 1},
        {28, 2, 1},   {30, 4, 0},   {34, 4, 4096}, {38, 4, 0}, {42, 4, 0},  {46, 4, 2},   {50, 4, 0},
        {54, 4, 0},   {58, 4, 0x00FFFFFF},
    };
    EXPECT_EQ(FontBitmapSize, 4158);
    EXPECT_EQ(FontBitmap[0], 'B');
    EXPECT_EQ(FontBitmap[1], 'M');
    for (const Field& f : fields) EXPECT_EQ(Le(f.offset, f.size), f.value) << "offset " << f.offset;
}

// The reading rule must be the grid of the picture turned by 180 degrees:
// cell (c mod 16, c div 16) of the turned picture is glyph c, upright.
TEST(Font, ReadingRuleIsTheTurnedPicture) {
    for (int c = 0; c < 256; ++c)
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 8; ++i) {
                int tx = 8 * (c % 16) + i, ty = 16 * (c / 16) + r;
                ASSERT_EQ(FontInk(static_cast<uint8_t>(c), r, i), PictureBlack(127 - tx, 255 - ty))
                    << "code " << c << " row " << r << " column " << i;
            }
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<std::string> seen;
    for (int c = 0x21; c < 0x7F; ++c) {
        std::string bits = GlyphBits(c);
        EXPECT_NE(bits.find('#'), std::string::npos) << "no ink for '" << static_cast<char>(c) << "'";
        EXPECT_TRUE(seen.insert(bits).second) << "'" << static_cast<char>(c) << "' repeats another glyph";
    }
    EXPECT_EQ(GlyphBits(' '), std::string(128, '.'));
    // The top row stays blank so that a caption leaves its frame's top edge
    // visible.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(GlyphBits(c).substr(0, 8), "........") << "code " << c;
}

TEST(Font, LabelsAndModeNamesAreAllPrintable) {
    Panel panel;
    std::string text;
    for (const PanelButton& b : panel.buttons) {
        text += b.label;
        for (int o = 0; b.optionLabels && o < b.optionCount; ++o) text += b.optionLabels[o];
    }
    for (const ModeRecord& mode : ModeTable) text += mode.name;
    for (char ch : text) {
        if (ch == ' ') continue;
        EXPECT_NE(GlyphBits(static_cast<uint8_t>(ch)).find('#'), std::string::npos) << "'" << ch << "' has no ink";
    }
}

// Ink becomes white at x + 8k + i, y + r; paper leaves what was there.
TEST(Font, DrawLabelWritesInkOnlyAndSpacesCharacters) {
    const int pitch = 40, height = 20;
    std::vector<uint32_t> image(pitch * height, 0x00123456);
    DrawLabel("L|p", 3, 2, image.data(), pitch);
    const char* text = "L|p";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < pitch; ++x) {
            uint32_t want = 0x00123456;
            int k = (x - 3) / 8;
            if (x >= 3 && k < 3 && y >= 2 && y < 18 && FontInk(static_cast<uint8_t>(text[k]), y - 2, (x - 3) % 8))
                want = 0x00FFFFFF;
            ASSERT_EQ(image[y * pitch + x], want) << "(" << x << ", " << y << ")";
        }
}

// The mode name fills every pixel of its cells, like text on a default
// device context: ink black, paper white, no terminator needed.
TEST(Font, TextCellsFillInkAndPaper) {
    const char text[3] = {'T', 'x', '.'};
    const int pitch = 8 * 3;
    std::vector<uint32_t> image(pitch * 16, 0x00ABCDEF);
    DrawTextCells(text, 3, image.data(), pitch, 0x00000000, 0x00FFFFFF);
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(image[r * pitch + 8 * k + i], FontInk(static_cast<uint8_t>(text[k]), r, i) ? 0u : 0x00FFFFFFu)
                    << k << " " << r << " " << i;
}
