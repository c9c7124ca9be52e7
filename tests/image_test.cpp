/*
 * Pictures are built in memory as BMP, PNG and JPEG bytes, decoded into an RgbImage and compared
 * with the colours that went in. Decoding goes by the content of the bytes: SniffImage tells the
 * kind and DecodeImage reads it, while damaged BMPs go straight to DecodeBmp. A refused file must
 * also leave a reason in words. The last test fills images by hand and scales them to the 512 x
 * 512 texture, whose texels hold red, green and blue in one integer.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/image.h"
#include "formats/texture_scale.h"
#include "maps/maps.h"
#include "tests/support/picture_files.h"

namespace {

// Six hex digits a pixel, in stored order, so a failed comparison prints readable colours. Testing
// i + 2 against the size, not i against size - 2, keeps an empty image from wrapping round below
// zero.
std::string Pixels(const RgbImage& image) {
    std::string s;
    char text[16];
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        std::snprintf(text, sizeof text, "%s%02x%02x%02x", i ? " " : "", image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]);
        s += text;
    }
    return s;
}

}  // namespace

TEST(BmpPictures, EveryPixelLayout) {
    // Palettes are blue, green, red, fourth byte.
    const Bytes palette4 = {0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0xFF, 0x00, 0x00, 0, 0x10, 0x20, 0x30, 0};
    // Little-endian masks for red, green and blue: 0xF800, 0x07E0 and 0x001F. The second pixel
    // below, 0x0010, has blue 16 of 31, which widens to 132, or 84 in hex.
    const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    const struct {
        const char* name;
        Bytes file;
        const char* pixels;  // top row first
    } cases[] = {
        // Bottom-up rows of three pixels: the padding of 24-bit rows shows.
        {"24-bit", Bmp(3, 2, 24, 0, {}, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}),
         "0c0b0a 0f0e0d 121110 030201 060504 090807"},
        {"24-bit top-down", Bmp(1, -2, 24, 0, {}, {{1, 2, 3}, {4, 5, 6}}), "030201 060504"},
        {"32-bit", Bmp(2, 1, 32, 0, {}, {{1, 2, 3, 0xFF, 4, 5, 6, 0}}), "030201 060504"},
        {"8-bit palette", Bmp(3, 1, 8, 0, palette4, {{3, 0, 2}}, false, 4), "302010 ff0000 0000ff"},
        {"4-bit palette", Bmp(3, 1, 4, 0, palette4, {{0x12, 0x30}}, false, 4), "00ff00 0000ff 302010"},
        {"1-bit palette", Bmp(9, 1, 1, 0, Bytes(palette4.begin(), palette4.begin() + 8), {{0xA5, 0x80}}),
         "00ff00 ff0000 00ff00 ff0000 ff0000 00ff00 ff0000 00ff00 00ff00"},
        {"16-bit 555", Bmp(2, 1, 16, 0, {}, {{0x00, 0x7C, 0x1F, 0x00}}), "ff0000 0000ff"},
        {"16-bit 565 masks", Bmp(2, 1, 16, 3, masks565, {{0xE0, 0x07, 0x10, 0x00}}), "00ff00 000084"},
        {"OS/2", Bmp(1, 1, 24, 0, {}, {{9, 8, 7}}, true), "070809"},
    };
    for (const auto& c : cases) {
        RgbImage image;
        std::string reason;
        ASSERT_EQ(SniffImage(c.file.data(), c.file.size()), ImageKind::Bmp);
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), image, reason)) << c.name << ": " << reason;
        EXPECT_EQ(Pixels(image), c.pixels) << c.name;
    }
}

TEST(BmpPictures, DamagedOrUnsupportedFilesAreRefused) {
    const Bytes palette2 = {0, 0, 0, 0, 255, 255, 255, 0};
    Bytes good = Bmp(3, 2, 24, 0, {}, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    Bytes huge = Bmp(3, 2, 24, 0, {}, {});
    // Bytes 18 and 22 begin the little-endian width and height, so each becomes 0x7F7F, or 32639:
    // about 3.2 billion bytes of RGB claimed by a tiny file.
    huge[18] = huge[19] = huge[22] = huge[23] = 0x7F;  // 2^31 - 1 each way, no pixels behind
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"pixels cut short", Bytes(good.begin(), good.end() - 1)},
        {"headers cut short", Bytes(good.begin(), good.begin() + 30)},
        {"run-length", Bmp(2, 1, 8, 1, palette2, {{0, 0}}, false, 2)},
        {"palette cut short", Bmp(2, 1, 8, 0, palette2, {{0, 1}})},
        {"colour beyond the palette", Bmp(2, 1, 8, 0, palette2, {{1, 2}}, false, 2)},
        {"no width", Bmp(0, 1, 24, 0, {}, {{}})},
        {"no height", Bmp(1, 0, 24, 0, {}, {})},
        {"unknown depth", Bmp(1, 1, 7, 0, {}, {{0}})},
        {"huge", huge},
    };
    for (const auto& c : cases) {
        RgbImage image;
        // Fresh for each case, so a reason found below was written by this refusal.
        std::string reason;
        EXPECT_FALSE(DecodeBmp(c.file.data(), c.file.size(), image, reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

TEST(PngPictures, ColourGreyAndTransparency) {
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 40, 50, 60, 200, 100, 0};
    RgbImage image;
    std::string reason;
    Bytes file = EncodePng(3, 2, PNG_FORMAT_RGB, rgb);
    ASSERT_EQ(SniffImage(file.data(), file.size()), ImageKind::Png);
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), image, reason)) << reason;
    // The bytes alone could not tell 3 x 2 from 2 x 3, so the sides are checked too.
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.rgb, rgb);

    // Grey with alpha: opaque grey stays, a clear pixel becomes black.
    file = EncodePng(2, 1, PNG_FORMAT_GA, {128, 255, 250, 0});
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), image, reason)) << reason;
    EXPECT_EQ(Pixels(image), "808080 000000");

    // The signature survives in the first half, so the file is still taken for a PNG and the
    // failure comes from its reader.
    file.resize(file.size() / 2);
    EXPECT_FALSE(DecodeImage(file.data(), file.size(), image, reason));
    EXPECT_NE(reason.find("PNG"), std::string::npos) << reason;
}

TEST(JpegPictures, ColourGreyAndDamage) {
    Bytes rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {200, 40, 90});
    Bytes file = EncodeJpeg(16, 16, 3, rgb);
    RgbImage image;
    std::string reason;
    ASSERT_EQ(SniffImage(file.data(), file.size()), ImageKind::Jpeg);
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), image, reason)) << reason;
    ASSERT_EQ(image.rgb.size(), rgb.size());
    // JPEG is lossy even for one flat colour, hence the tolerance of 2 a channel.
    for (size_t i = 0; i < rgb.size(); ++i) EXPECT_NEAR(image.rgb[i], rgb[i], 2) << i;

    file = EncodeJpeg(8, 8, 1, Bytes(64, 77));
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), image, reason)) << reason;
    EXPECT_EQ(Pixels(image).substr(0, 6), "4d4d4d");

    // Three bytes hold just the start-of-image marker and the first byte of the next one, yet the
    // reason must still name JPEG.
    for (size_t keep : {file.size() / 2, size_t{3}}) {
        Bytes cut(file.begin(), file.begin() + keep);
        // Cleared so that the first cut's message cannot pass for the second's.
        reason.clear();
        EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), image, reason)) << keep;
        EXPECT_NE(reason.find("JPEG"), std::string::npos) << reason;
    }
}

TEST(TextureScaling, ExactAtItsOwnSizeAndFilteredOtherwise) {
    std::vector<uint32_t> texels(MapTexels);
    RgbImage image;
    std::string reason;

    ASSERT_TRUE(ReserveImage(image, 512, 512, reason));
    // Neighbouring bytes differ and the pattern does not repeat in step with the rows, so swapped
    // channels or shifted pixels would show.
    for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 7 % 251);
    ASSERT_TRUE(ScaleToTexture(image, texels.data()));
    // A stride of 997 shares no factor with 512, so the samples wander over the columns.
    for (int i = 0; i < MapTexels; i += 997) {
        const uint8_t* p = &image.rgb[3 * i];
        ASSERT_EQ(texels[i], static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]) << i;
    }

    // Halving averages each 2 x 2 block: 0 and 255 over a checkerboard of
    // single pixels give 127.5, which rounds to even.
    ASSERT_TRUE(ReserveImage(image, 1024, 1024, reason));
    // Only red is written; the zero green and blue expected below depend on ReserveImage having
    // cleared the pattern left from before.
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) image.rgb[3 * (y * 1024 + x)] = (x + y) % 2 ? 255 : 0;
    ASSERT_TRUE(ScaleToTexture(image, texels.data()));
    EXPECT_EQ(texels[0], 128u << 16);
    EXPECT_EQ(texels[MapTexels - 1], 128u << 16);

    // Two pixels widened: the ends keep their colours, the middle blends
    // evenly, and every row is the same.
    ASSERT_TRUE(ReserveImage(image, 2, 1, reason));
    // Only blue varies, so a whole texel can be compared as a plain number from 0 to 200.
    image.rgb = {0, 0, 0, 0, 0, 200};
    ASSERT_TRUE(ScaleToTexture(image, texels.data()));
    EXPECT_EQ(texels[0], 0u);
    EXPECT_EQ(texels[511], 200u);
    // Texels 255 and 256 lie either side of the middle, so their blends mirror each other and sum
    // to 200, give or take rounding.
    EXPECT_NEAR(static_cast<int>(texels[255]) + static_cast<int>(texels[256]), 200, 1);
    for (int x = 1; x < 512; ++x) EXPECT_LE(texels[x - 1], texels[x]) << x;
    EXPECT_EQ(texels[511 * 512 + 300], texels[300]);

    // An odd ratio keeps a flat colour flat.
    ASSERT_TRUE(ReserveImage(image, 700, 300, reason));
    // Here 700 columns shrink while 300 rows grow. Filter weights that did not sum to one would
    // shift 10, 20, 30 away from 0x0A141E.
    for (size_t i = 0; i < image.rgb.size(); i += 3) image.rgb[i] = 10, image.rgb[i + 1] = 20, image.rgb[i + 2] = 30;
    ASSERT_TRUE(ScaleToTexture(image, texels.data()));
    for (int i = 0; i < MapTexels; i += 101) ASSERT_EQ(texels[i], 0x0A141Eu) << i;
}
