// Damaged pictures, decoded under the address and undefined-behaviour
// sanitizers: every cut and every corruption must be refused with a reason
// or give a picture of the size it declares, never read or write outside
// its buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <png.h>

#include "formats/image.h"
#include "maps/maps.h"
#include "formats/texture_scale.h"
#include "tests/support/picture_files.h"

namespace {

Bytes Pattern(int width, int height) {
    Bytes rgb(3 * static_cast<size_t>(width) * height);
    // The bytes repeat after 251, which no row length used here divides: at width 9 the second row
    // starts at byte 27 with 783 % 251 = 30, not with 0 again.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 29 % 251);
    return rgb;
}

std::vector<Bytes> Pictures() {
    // Four entries of four bytes. The 8-bit and 4-bit rows below use indexes 0 to 3 alone, and the
    // 1-bit picture takes the first two entries.
    const Bytes palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 9, 9, 9, 0};
    Bytes masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    std::vector<Bytes> rows24, rows8, rows4, rows1, rows16;
    for (int y = 0; y < 5; ++y) {
        rows24.push_back(Bytes(21, static_cast<uint8_t>(y * 40)));
        rows8.push_back({0, 1, 2, 3, 1, 2, 0});
        rows4.push_back({0x01, 0x23, 0x10, 0x32});
        rows1.push_back({0xA5});
        rows16.push_back(Bytes(14, static_cast<uint8_t>(0x1F * y)));
    }
    return {
        Bmp(7, 5, 24, 0, {}, rows24),
        Bmp(7, -5, 8, 0, palette, rows8, false, 4),
        Bmp(7, 5, 4, 0, palette, rows4, false, 4),
        Bmp(7, 5, 1, 0, Bytes(palette.begin(), palette.begin() + 8), rows1),
        Bmp(7, 5, 16, 3, masks, rows16),
        Bmp(3, 2, 24, 0, {}, {Bytes(9, 1), Bytes(9, 2)}, true),
        EncodePng(9, 7, PNG_FORMAT_RGBA, Bytes(9 * 7 * 4, 99)),
        EncodePng(9, 7, PNG_FORMAT_RGB, Pattern(9, 7)),
        EncodeJpeg(17, 9, 3, Pattern(17, 9)),
        EncodeJpeg(8, 8, 1, Bytes(64, 3)),
    };
}

// Scaling costs far more than decoding, so only some pictures are scaled.
void Check(const Bytes& bytes, const std::string& what, bool scale) {
    RgbImage image;
    std::string reason;
    if (!DecodeImage(bytes.data(), bytes.size(), image, reason)) {
        ASSERT_FALSE(reason.empty()) << what;
        return;
    }
    // A failed ASSERT leaves Check but not the calling loop, so the remaining damaged pictures are
    // still tried.
    ASSERT_GT(image.width, 0) << what;
    ASSERT_GT(image.height, 0) << what;
    ASSERT_EQ(image.rgb.size(), 3u * image.width * image.height) << what;
    // Damage to a header can declare a large picture. The product is taken in 64 bits so that it
    // cannot overflow int, and anything above 4096 pixels, such as 65 x 64, is not scaled.
    if (scale && static_cast<uint64_t>(image.width) * image.height <= 4096) {
        std::vector<uint32_t> texels(MapTexels);
        ASSERT_TRUE(ScaleToTexture(image, texels.data())) << what;
    }
}

}  // namespace

TEST(DamagedPictures, EveryCutIsRefusedOrDecoded) {
    int index = 0;
    for (const Bytes& picture : Pictures()) {
        // Both ends count: 0 gives an empty buffer and picture.size() the intact picture.
        for (size_t keep = 0; keep <= picture.size(); ++keep)
            Check(Bytes(picture.begin(), picture.begin() + keep),
                  "picture " + std::to_string(index) + " cut to " + std::to_string(keep), keep % 64 == 0);
        ++index;
    }
}

TEST(DamagedPictures, CorruptedBytesAreRefusedOrDecoded) {
    // The fixed seed gives the same damage in every run. One generator serves all pictures, so a
    // trial depends on the draws before it.
    std::mt19937 rng(12345);
    int index = 0;
    for (const Bytes& picture : Pictures()) {
        for (int trial = 0; trial < 400; ++trial) {
            Bytes damaged = picture;
            // One to four writes. A write may repeat a position or the old value, so a trial can
            // leave the picture intact; Check takes either outcome.
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int k = 0; k < flips; ++k) {
                const size_t at = rng() % damaged.size();
                // Headers first: that is where sizes and counts live.
                damaged[trial % 2 ? at : at % std::min<size_t>(damaged.size(), 64)] = static_cast<uint8_t>(rng());
            }
            // Trials 0, 40, 80 and so on are even, so the scaled ones have their damage in the
            // first 64 bytes.
            Check(damaged, "picture " + std::to_string(index) + " trial " + std::to_string(trial), trial % 40 == 0);
        }
        ++index;
    }
}
