#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/png_io.h"
#include "tests/support/temp_dir.h"

namespace {

// Noise in the top half (nothing to pack, so several IDAT chunks at the
// window's size), a ramp and flat runs below; every fourth byte is
// rubbish that must not show.
std::vector<uint32_t> Picture(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint32_t p = y < height / 2 ? state >> 8 : static_cast<uint32_t>((x * 255 / width) << 16 | (y & 0xF0) << 8);
            if (y >= height / 2 && x % 97 < 40) p = 0x00FF8000;
            pixels[static_cast<size_t>(y) * width + x] = p | (state & 0xFF000000u);
        }
    return pixels;
}

}  // namespace

// The written file decodes (checksums and all) to the very pixels given, at
// sizes of one row, one column, across the seams between row blocks packed
// apart and at a full window.
TEST(PngWrite, DecodesToTheSamePixels) {
    TempDir dir;
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {5, 1}, {1, 300}, {7, 129}, {33, 257}, {640, 1023}, {1920, 1110}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const std::vector<uint32_t> pixels = Picture(size.width, size.height);
        const std::string path = dir / "shot.png";
        ASSERT_TRUE(platform::WritePng(path, pixels.data(), size.width, size.height));
        std::vector<uint32_t> read;
        int width = 0, height = 0;
        ASSERT_TRUE(ReadPng(path, read, width, height));
        ASSERT_EQ(width, size.width);
        ASSERT_EQ(height, size.height);
        size_t wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i) wrong += read[i] != (pixels[i] & 0x00FFFFFFu);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(PngWrite, RefusesWhatCannotBeWritten) {
    TempDir dir;
    const uint32_t pixel = 0;
    EXPECT_FALSE(platform::WritePng(dir / "missing/shot.png", &pixel, 1, 1));
    EXPECT_FALSE(platform::WritePng(dir.path.string(), &pixel, 1, 1));
    EXPECT_FALSE(platform::WritePng(dir / "empty.png", &pixel, 0, 1));
}
