#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "raster/draw.h"
#include "raster/fill.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet Drawn(const std::vector<uint32_t>& image, int width) {
    PixelSet s;
    for (size_t i = 0; i < image.size(); ++i)
        if (image[i]) s.insert({static_cast<int>(i % width), static_cast<int>(i / width)});
    return s;
}

struct LineCase {
    int x0, y0, x1, y1;
    PixelSet expected;
};

}  // namespace

TEST(DrawLine, PixelSets) {
    const LineCase cases[] = {
        {10, 5, 10, 5, {{10, 5}}},                                  // a single point
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},                     // horizontal leaves out the larger x
        {3, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}}},                     // in either direction
        {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},             // vertical: every row, both ends
        // 3/4 column per row over 4 rows, starting half a pixel in.
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},
        {3, 3, 0, 0, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},  // ends swapped: the same set
        // Flat lines: a run per row whose ends follow the 16.16 position.
        {0, 0, 7, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {5, 0, 0, 2, {{3, 0}, {4, 0}, {2, 1}, {0, 2}, {1, 2}}},
    };
    for (const LineCase& c : cases) {
        std::vector<uint32_t> image(16 * 8, 0);
        DrawContext draw{image.data(), 16, 0x0000FF00};
        DrawLine(draw, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(Drawn(image, 16), c.expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
        for (uint32_t p : image) EXPECT_TRUE(p == 0 || p == 0x0000FF00u);
    }
}

TEST(DrawRect, ClosedFrameWithAllCorners) {
    std::vector<uint32_t> image(100 * 30, 0);
    DrawContext draw{image.data(), 100, 0x0000FF00};
    DrawRect(draw, 2, 2, 85, 20);
    PixelSet s = Drawn(image, 100);
    for (auto corner : {std::pair{2, 2}, {85, 2}, {2, 20}, {85, 20}}) EXPECT_TRUE(s.count(corner));
    PixelSet expected;
    for (int x = 2; x <= 85; ++x) expected.insert({x, 2}), expected.insert({x, 20});
    for (int y = 2; y <= 20; ++y) expected.insert({2, y}), expected.insert({85, y});
    EXPECT_EQ(s, expected);
}

// Short and long fills at every start within a vector, ending anywhere:
// exactly the words asked for, nothing before or after.
TEST(Fill32, WritesExactlyTheWordsAskedFor) {
    for (size_t offset : {0u, 1u, 2u, 3u}) {
        for (size_t count : {0u, 1u, 5u, 4095u, 4096u, 4097u, 4099u, 10002u}) {
            std::vector<uint32_t> words(offset + count + 8, 0x11111111u);
            Fill32(words.data() + offset, count, 0xDEADBEEFu);
            for (size_t i = 0; i < words.size(); ++i) {
                const bool inside = i >= offset && i < offset + count;
                ASSERT_EQ(words[i], inside ? 0xDEADBEEFu : 0x11111111u) << offset << " " << count << " " << i;
            }
        }
    }
}
