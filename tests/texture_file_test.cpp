/*
 * Tests how a texture gets into the 512 x 512 map and how it is scrolled there. Files with a
 * computed byte pattern are written to a temporary folder and read back, directly or through the X
 * key and its dialog, and the texels are compared with values worked out from the same formula.
 * Refused files must leave the old texture whole, which a marker pattern or the last good load
 * shows. Scrolling is compared with a plain texel-by-texel copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <png.h>

#include "formats/texture_file.h"
#include "maps/texture.h"
#include "tests/support/app_fixture.h"
#include "tests/support/picture_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The fixed closing line of each refusal; the particular reason is printed before it.
const char* const Refused = "quorvane: Not an RAW 512X512 file or read error.\n";

// Byte k of the file is (k * 7 + salt) mod 251, so every texel differs
// from its neighbours and from the same texel of another salt.
std::string WriteRaw(const fs::path& path, size_t size, int salt) {
    // Values above 127 wrap when cast to char but keep their bits, so the file holds the intended
    // bytes.
    std::vector<char> bytes(size);
    for (size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 7 + salt) % 251);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path.string();
}

// Three file bytes go to the low, middle and high byte of a texel, and the top byte stays 0. With
// salt 3, texel 0 is made of 3, 10 and 17, which is 0x00110A03.
uint32_t ExpectedTexel(size_t i, int salt) {
    auto b = [&](size_t k) { return static_cast<uint32_t>((k * 7 + salt) % 251); };
    return b(3 * i) | b(3 * i + 1) << 8 | b(3 * i + 2) << 16;
}

// The top byte 0xA5 never occurs in a loaded texel and the lower bits hold the index, so a texel
// that was skipped or wrongly written can be told at once.
void FillMarker(Maps& maps) {
    for (int i = 0; i < MapTexels; ++i) maps.TextureImage[i] = 0xA5000000u | static_cast<uint32_t>(i);
}

}  // namespace

TEST(RawTexture, LoadsThePictureAndIgnoresTheRest) {
    TempDir dir;
    struct Case {
        const char* name;
        size_t size;
    } cases[] = {{"exact", RawTextureBytes}, {"longer", 1000000}};
    for (const Case& c : cases) {
        Maps maps;
        RawTextureFile file;
        FillMarker(maps);
        std::string path = WriteRaw(dir.path / c.name, c.size, 3);
        ASSERT_TRUE(ReadRawTexture(path, file, maps.TextureImage.data())) << c.name;
        // The start, both sides of the first row's end, one texel in the middle and the last one:
        // a slip in row length or offset shows in at least one of them.
        for (size_t i : {size_t{0}, size_t{1}, size_t{511}, size_t{512}, size_t{123457}, size_t{MapTexels - 1}})
            EXPECT_EQ(maps.TextureImage[i], ExpectedTexel(i, 3)) << c.name << " texel " << i;
        // With the marker put in beforehand, a zero top byte in every texel proves that the whole
        // map was overwritten.
        for (int i = 0; i < MapTexels; ++i)
            ASSERT_EQ(maps.TextureImage[i] >> 24, 0u) << "fourth byte of texel " << i;
    }
}

TEST(RawTexture, FirstBytesAreBlueGreenRed) {
    TempDir dir;
    std::vector<char> bytes(RawTextureBytes, 0);
    bytes[0] = 10;
    bytes[1] = 20;
    bytes[2] = 30;
    std::ofstream(dir.path / "one.raw", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Maps maps;
    RawTextureFile file;
    ASSERT_TRUE(ReadRawTexture((dir.path / "one.raw").string(), file, maps.TextureImage.data()));
    // 10, 20 and 30 are 0x0A, 0x14 and 0x1E; the first byte of the file, blue, ends up lowest.
    EXPECT_EQ(maps.TextureImage[0], 0x001E140Au);
}

// Nothing of the texture changes on any refusal.
TEST(RawTexture, RefusesShortMissingAndDirectoryAndSaysWhy) {
    TempDir dir;
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {WriteRaw(dir.path / "short.raw", RawTextureBytes - 1, 5), "too short (786431 bytes, less than 786432)"},
        {WriteRaw(dir.path / "empty.raw", 0, 5), "empty"},
        {(dir.path / "missing.raw").string(), "not found"},
        {dir.path.string(), "a directory, not a file"},
        {"/dev/null", "not a regular file"},
    };
    for (const auto& c : cases) {
        Maps maps;
        RawTextureFile file;
        FillMarker(maps);
        // A full copy, so that a reader which wrote some texels before it noticed the fault would
        // be caught.
        const std::vector<uint32_t> before = maps.TextureImage;
        std::string reason;
        EXPECT_FALSE(ReadRawTexture(c.path, file, maps.TextureImage.data(), &reason)) << c.path;
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(maps.TextureImage == before) << c.path;
    }
}

// The X key: each failure shows the one message and keeps the texture;
// successes in a row each load; a cancelled dialog is silent.
TEST(RawTexture, XKeyLoadsThroughTheDialog) {
    TempDir dir;
    std::string good1 = WriteRaw(dir.path / "a.raw", RawTextureBytes, 1);
    std::string good2 = WriteRaw(dir.path / "b.raw", RawTextureBytes + 5, 2);
    std::string shortFile = WriteRaw(dir.path / "s.raw", 786431, 4);
    // The paths are the dialog's answers, one for each press of X in this order. The fifth press
    // finds none left, which counts as cancelling.
    AppFixture f({good1, shortFile, dir.path.string(), good2});
    std::vector<uint32_t>& t = f->scene.maps.TextureImage;

    const std::string shortRefused = "quorvane: " + shortFile + ": too short (786431 bytes, less than 786432)\n" + Refused;
    const std::string dirRefused = "quorvane: " + dir.path.string() + ": a directory, not a file\n" + Refused;
    struct Step {
        std::string stderrText;
        int salt;  // the file the texture must now hold
    } steps[] = {{"quorvane: texture read from " + good1 + "\n", 1},
                 {shortRefused, 1},
                 {dirRefused, 1},
                 {"quorvane: texture read from " + good2 + "\n", 2},
                 {"", 2}};  // the last one is cancelled
    // After a refusal the expected salt is still that of the last good file: steps two and three
    // must show salt 1, the cancelled step salt 2.
    for (const Step& s : steps) {
        testing::internal::CaptureStderr();
        f.Key('X');
        const std::string errors = testing::internal::GetCapturedStderr();
        // The reason comes first, on a line of its own.
        const std::string tail = s.stderrText;
        // Only the end of the output is compared, so other lines may come before it. The min keeps
        // the start position from going below zero when the output is shorter than expected.
        EXPECT_EQ(errors.substr(errors.size() - std::min(errors.size(), tail.size())), tail);
        // An empty tail matches any output above, so this is the check that holds the cancelled
        // dialog to silence.
        EXPECT_EQ(errors.empty(), tail.empty()) << errors;
        EXPECT_EQ(t[77777], ExpectedTexel(77777, s.salt));
        EXPECT_EQ(t[MapTexels - 1], ExpectedTexel(MapTexels - 1, s.salt));
    }
    // Capacity and not size is tested: the storage must survive from one load to the next.
    EXPECT_GE(f->scene.rawTexture.buffer.capacity(), RawTextureBytes) << "the read buffer is kept";
}

namespace {

// The copies exactly as stated, texel by texel in the stated order.
void ScrollByTheBook(std::vector<uint32_t>& t, int dx, int dy) {
    // Rows move up, and each source lies ahead of its target, so going forward reads it before it
    // is overwritten. With dy = 1 the last copy is texel 261631 from 262143, and row 511 keeps its
    // content. From dy = 512 on the limit is negative and nothing is copied.
    if (dy > 0)
        for (long i = 0; i <= 262143 - 512L * dy; ++i) t[i] = t[i + 512L * dy];
    // Here the source lies behind the target, so the copy runs from the end; going forward would
    // spread the first rows over the whole map.
    if (dy < 0)
        for (long i = 262143; i >= 512L * -dy; --i) t[i] = t[i - 512L * -dy];
    for (int row = 0; row < 512; ++row) {
        uint32_t* r = t.data() + 512 * row;
        // Columns move within their own row, with the same rule for the direction. For dx = 3,
        // columns 0 to 508 are filled and 509 to 511 stay; for dx = -5, columns 0 to 4 stay.
        if (dx > 0)
            for (int c = 0; c <= 511 - dx; ++c) r[c] = r[c + dx];
        if (dx < 0)
            for (int c = 511; c >= -dx; --c) r[c] = r[c + dx];
    }
}

}  // namespace

TEST(ScrollTexture, MatchesTheTexelCopies) {
    // Single steps, mixed signs, the last distance that still copies (511), the first that does
    // not (512), and the ends of the signed 16-bit range. {600, 3} checks that an axis moved too
    // far does not stop the other.
    const int steps[][2] = {{0, 1},  {0, -1},    {1, 0},  {-1, 0},   {3, -2},    {-5, 7},  {511, 0}, {0, -511},
                            {512, 0}, {0, -512}, {600, 3}, {-2, 9000}, {-512, 512}, {0, 0}, {-32768, 32767}};
    std::vector<uint32_t> start(MapTexels);
    // Multiplying by an odd number is one-to-one in 32 bits, so no two texels are equal and any
    // misplaced copy shows.
    for (int i = 0; i < MapTexels; ++i) start[i] = static_cast<uint32_t>(i) * 2654435761u;
    for (const auto& s : steps) {
        Maps maps;
        maps.TextureImage = start;
        std::vector<uint32_t> want = start;
        ScrollTexture(maps, s[0], s[1]);
        ScrollByTheBook(want, s[0], s[1]);
        EXPECT_TRUE(maps.TextureImage == want) << "dx " << s[0] << ", dy " << s[1];
    }
}

TEST(ScrollTexture, NamedRowsAndColumns) {
    std::vector<uint32_t> start(MapTexels);
    // Each texel holds its own index, so a wrong value tells where it was copied from.
    for (int i = 0; i < MapTexels; ++i) start[i] = static_cast<uint32_t>(i);
    Maps up;
    up.TextureImage = start;
    ScrollTexture(up, 0, 1);
    for (int c = 0; c < 512; c += 97) {
        EXPECT_EQ(up.TextureImage[c], start[512 + c]);                    // row 1 into row 0
        EXPECT_EQ(up.TextureImage[511 * 512 + c], start[511 * 512 + c]);  // row 511 kept
    }
    Maps right;
    right.TextureImage = start;
    ScrollTexture(right, -1, 0);
    for (int r = 0; r < 512; r += 101) {
        EXPECT_EQ(right.TextureImage[r * 512 + 1], start[r * 512]);  // column 0 into column 1
        EXPECT_EQ(right.TextureImage[r * 512], start[r * 512]);      // column 0 kept
    }
    // Both distances reach past the map, so no texel has a source inside it and the texture stays
    // as it was.
    Maps far;
    far.TextureImage = start;
    ScrollTexture(far, 512, -700);
    EXPECT_TRUE(far.TextureImage == start);
}

namespace {

// 512 x 512 of a pattern no filter leaves alone: every texel differs from
// its neighbours.
Bytes PatternRgb(int width, int height) {
    Bytes rgb(3 * static_cast<size_t>(width) * height);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13 % 253);
    return rgb;
}

// Puts red in bits 16 to 23 and blue lowest, the same layout that a RAW file's blue-first bytes
// produce.
uint32_t TexelOf(const Bytes& rgb, size_t i) {
    return static_cast<uint32_t>(rgb[3 * i]) << 16 | static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
}

}  // namespace

TEST(PictureTexture, PicturesAreKnownByTheirSignatureAndRawByItsName) {
    TempDir dir;
    const Bytes rgb = PatternRgb(512, 512);
    // BMP rows run bottom-up in blue, green, red.
    std::vector<Bytes> rows;
    // Starts at the bottom row and takes each pixel's channels from last to first, turning red,
    // green, blue around. A row is 1536 bytes, a multiple of four, so the format asks for no
    // padding.
    for (int y = 511; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < 512; ++x)
            for (int c = 2; c >= 0; --c) row.push_back(rgb[3 * (y * 512 + x) + c]);
        rows.push_back(row);
    }
    const std::string png = WriteFile(dir / "pattern.PNG", EncodePng(512, 512, PNG_FORMAT_RGB, rgb));
    const std::string bmp = WriteFile(dir / "pattern.bmp", Bmp(512, 512, 24, 0, {}, rows));
    // A picture's bytes under another name: the signature decides.
    const std::string misnamed = WriteFile(dir / "pattern.dat", EncodePng(512, 512, PNG_FORMAT_RGB, rgb));
    for (const std::string& path : {png, bmp, misnamed}) {
        Maps maps;
        RawTextureFile file;
        FillMarker(maps);
        std::string reason;
        ASSERT_TRUE(ReadTextureFile(path, file, maps.TextureImage.data(), reason)) << path << ": " << reason;
        // 4099 is eight rows and three columns, so the 64 texels tested fall in different columns
        // as well as different rows.
        for (size_t i = 0; i < MapTexels; i += 4099) ASSERT_EQ(maps.TextureImage[i], TexelOf(rgb, i)) << path << " " << i;
    }

    // A RAW picture that happens to begin like a PNG is still RAW when it is
    // named so, and so is any file without a picture's signature.
    Bytes raw = EncodePng(2, 2, PNG_FORMAT_RGB, Bytes(12, 9));
    // A genuine small PNG filled up to the RAW size: its signature is real, and only the .raw name
    // keeps it from being decoded.
    raw.resize(RawTextureBytes, 0x44);
    // A first pixel of blue 66, green 77 spells "BM", but nothing behind it
    // is a bitmap's header.
    Bytes bm(RawTextureBytes, 0x44);
    bm[0] = 'B', bm[1] = 'M';
    for (const char* name : {"looks_like.raw", "plain.bin", "bm.bin"}) {
        Bytes bytes = std::string(name) == "plain.bin" ? Bytes(RawTextureBytes, 0x44) : std::string(name) == "bm.bin" ? bm : raw;
        const std::string path = WriteFile(dir / name, bytes);
        Maps maps;
        RawTextureFile file;
        std::string reason;
        ASSERT_TRUE(ReadTextureFile(path, file, maps.TextureImage.data(), reason)) << name << ": " << reason;
        EXPECT_EQ(maps.TextureImage[MapTexels - 1], 0x00444444u) << name;
        // The first texel must be the file's own first bytes. For looks_like.raw that is the PNG
        // signature, 0x004E5089, which a decoded picture of flat 9s could not give.
        EXPECT_EQ(maps.TextureImage[0], static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16)) << name;
    }
}

TEST(PictureTexture, SmallPicturesAreScaledAndDamagedOnesRefused) {
    TempDir dir;
    Maps maps;
    RawTextureFile file;
    std::string reason;
    // A JPEG of 16 x 8 flat colour fills the whole texture.
    Bytes flat;
    for (int i = 0; i < 16 * 8; ++i) flat.insert(flat.end(), {30, 160, 220});
    ASSERT_TRUE(ReadTextureFile(WriteFile(dir / "flat.jpg", EncodeJpeg(16, 8, 3, flat)), file, maps.TextureImage.data(), reason)) << reason;
    for (size_t i : {size_t{0}, size_t{MapTexels / 2 + 17}, size_t{MapTexels - 1}}) {
        const uint32_t t = maps.TextureImage[i];
        // JPEG is lossy, so even a flat colour may come back a little off.
        EXPECT_NEAR(static_cast<int>(t >> 16), 30, 2);
        EXPECT_NEAR(static_cast<int>((t >> 8) & 0xFF), 160, 2);
        EXPECT_NEAR(static_cast<int>(t & 0xFF), 220, 2);
        EXPECT_EQ(t >> 24, 0u);
    }

    Bytes cut = EncodePng(64, 64, PNG_FORMAT_RGB, PatternRgb(64, 64));
    // Takes away the closing IEND chunk, 12 bytes long, and eight bytes before it.
    cut.resize(cut.size() - 20);
    const struct {
        std::string path;
        const char* says;
    } refusals[] = {
        {WriteFile(dir / "cut.png", cut), "PNG"},
        {WriteFile(dir / "cut.bmp", Bmp(4, 4, 24, 0, {}, {{1, 2, 3}})), "BMP"},
        {WriteFile(dir / "short.dat", Bytes(1000, 1)), "786432"},
        {dir / "missing.png", "not found"},
        {dir.path.string(), "a directory"},
    };
    for (const auto& r : refusals) {
        FillMarker(maps);
        const std::vector<uint32_t> before = maps.TextureImage;
        // Cleared so that the reason of the case before cannot satisfy the search below.
        reason.clear();
        EXPECT_FALSE(ReadTextureFile(r.path, file, maps.TextureImage.data(), reason)) << r.path;
        EXPECT_NE(reason.find(r.says), std::string::npos) << r.path << ": " << reason;
        EXPECT_TRUE(maps.TextureImage == before) << r.path;
    }
}

// Through the X key: a picture loads, a damaged one says why and keeps the
// texture.
TEST(PictureTexture, XKeyTakesPictures) {
    TempDir dir;
    const Bytes rgb = PatternRgb(512, 512);
    const std::string good = WriteFile(dir / "good.png", EncodePng(512, 512, PNG_FORMAT_RGB, rgb));
    Bytes cut = EncodePng(512, 512, PNG_FORMAT_RGB, rgb);
    // Half the file keeps the signature, so it is still taken for a PNG and fails while being
    // decoded.
    cut.resize(cut.size() / 2);
    const std::string bad = WriteFile(dir / "bad.png", cut);
    AppFixture f({good, bad});
    const std::vector<uint32_t>& t = f->scene.maps.TextureImage;

    testing::internal::CaptureStderr();
    f.Key('X');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvane: texture read from " + good + "\n");
    // The index wraps to 37857, row 73 and column 481, well inside the map.
    EXPECT_EQ(t[300001 % MapTexels], TexelOf(rgb, 300001 % MapTexels));

    testing::internal::CaptureStderr();
    f.Key('X');
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("quorvane: " + bad + ": damaged PNG"), std::string::npos) << errors;
    EXPECT_NE(errors.find(Refused), std::string::npos) << errors;
    // The same texel still holds the good picture's value, so nothing of the damaged file's upper
    // half got into the map there.
    EXPECT_EQ(t[300001 % MapTexels], TexelOf(rgb, 300001 % MapTexels));
}
