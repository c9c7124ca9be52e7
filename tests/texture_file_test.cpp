#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/raw_texture.h"
#include "maps/texture.h"
#include "tests/support/app_fixture.h"

namespace fs = std::filesystem;

namespace {

const char* const Refused = "quorvane: Not an RAW 512X512 file or read error.\n";

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("quorvane_raw_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Byte k of the file is (k * 7 + salt) mod 251, so every texel differs
// from its neighbours and from the same texel of another salt.
std::string WriteRaw(const fs::path& path, size_t size, int salt) {
    std::vector<char> bytes(size);
    for (size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 7 + salt) % 251);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path.string();
}

uint32_t ExpectedTexel(size_t i, int salt) {
    auto b = [&](size_t k) { return static_cast<uint32_t>((k * 7 + salt) % 251); };
    return b(3 * i) | b(3 * i + 1) << 8 | b(3 * i + 2) << 16;
}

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
        for (size_t i : {size_t{0}, size_t{1}, size_t{511}, size_t{512}, size_t{123457}, size_t{MapTexels - 1}})
            EXPECT_EQ(maps.TextureImage[i], ExpectedTexel(i, 3)) << c.name << " texel " << i;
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
    AppFixture f({good1, shortFile, dir.path.string(), good2});
    std::vector<uint32_t>& t = f->scene.maps.TextureImage;

    const std::string shortRefused = "quorvane: " + shortFile + ": too short (786431 bytes, less than 786432)\n" + Refused;
    const std::string dirRefused = "quorvane: " + dir.path.string() + ": a directory, not a file\n" + Refused;
    struct Step {
        std::string stderrText;
        int salt;  // the file the texture must now hold
    } steps[] = {{"", 1}, {shortRefused, 1}, {dirRefused, 1}, {"", 2}, {"", 2}};  // the last one is cancelled
    for (const Step& s : steps) {
        testing::internal::CaptureStderr();
        f.Key('X');
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.stderrText);
        EXPECT_EQ(t[77777], ExpectedTexel(77777, s.salt));
        EXPECT_EQ(t[MapTexels - 1], ExpectedTexel(MapTexels - 1, s.salt));
    }
    EXPECT_GE(f->scene.rawTexture.buffer.capacity(), RawTextureBytes) << "the read buffer is kept";
}

namespace {

// The copies exactly as stated, texel by texel in the stated order.
void ScrollByTheBook(std::vector<uint32_t>& t, int dx, int dy) {
    if (dy > 0)
        for (long i = 0; i <= 262143 - 512L * dy; ++i) t[i] = t[i + 512L * dy];
    if (dy < 0)
        for (long i = 262143; i >= 512L * -dy; --i) t[i] = t[i - 512L * -dy];
    for (int row = 0; row < 512; ++row) {
        uint32_t* r = t.data() + 512 * row;
        if (dx > 0)
            for (int c = 0; c <= 511 - dx; ++c) r[c] = r[c + dx];
        if (dx < 0)
            for (int c = 511; c >= -dx; --c) r[c] = r[c + dx];
    }
}

}  // namespace

TEST(ScrollTexture, MatchesTheTexelCopies) {
    const int steps[][2] = {{0, 1},  {0, -1},    {1, 0},  {-1, 0},   {3, -2},    {-5, 7},  {511, 0}, {0, -511},
                            {512, 0}, {0, -512}, {600, 3}, {-2, 9000}, {-512, 512}, {0, 0}, {-32768, 32767}};
    std::vector<uint32_t> start(MapTexels);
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
    Maps far;
    far.TextureImage = start;
    ScrollTexture(far, 512, -700);
    EXPECT_TRUE(far.TextureImage == start);
}
