// The real program, headless, driven by an events file: what a user sees
// of the panel and the mode name, the exit status, and the RAW messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/font.h"
#include "app/panel.h"
#include "raster/modes.h"
#include "tests/support/panel_expect.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// Each test scripts a run of the program, then compares what the run left behind with values built
// inside the test process. RunQuorvane writes the events to a file, starts the binary on a sample
// model and gathers exit status, error text and decoded screenshot into a RunResult. ExpectScreen
// cuts the panel and the mode name out of that screenshot and compares them with images derived
// from a Panel set to the expected options.
struct RunResult {
    int status = -1;
    std::string errors;
    std::vector<uint32_t> shot;
    int width = 0, height = 0;
};

// Prefixes the leaf with the running test's name, which keeps the tests' files apart. It must be
// called from inside a test, as current_test_info() is null elsewhere.
std::string TestPath(const std::string& leaf) {
    return TempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + leaf);
}

RunResult RunQuorvane(const std::string& events, const std::vector<std::string>& answers = {}) {
    const std::string eventsFile = TestPath("events.txt"), shot = TestPath("shot.png");
    // The temporary stream is destroyed at the end of this statement, so the events are flushed
    // and the file closed before the program starts.
    std::ofstream(eventsFile) << events;
    std::vector<std::string> args = {QUORVANE_BINARY, "--headless", "--seed", "1", "--events", eventsFile,
                                     "--screenshot", shot};
    for (const std::string& a : answers) {
        args.push_back("--answer");
        args.push_back(a);
    }
    args.push_back(std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds");
    ProcessResult r = RunProcess(args);
    RunResult run;
    run.status = r.status;
    run.errors = r.errors;
    // The result is not checked here: without a screenshot, it is the size assertions in
    // ExpectScreen that stop the test.
    ReadPng(shot, run.shot, run.width, run.height);
    std::remove(eventsFile.c_str());
    std::remove(shot.c_str());
    return run;
}

// There is no bounds check, so the rectangle must lie inside the image; ExpectScreen asserts the
// size first.
std::vector<uint32_t> Crop(const std::vector<uint32_t>& pixels, int pitch, int x, int y, int width, int height) {
    std::vector<uint32_t> out;
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col) out.push_back(pixels[static_cast<size_t>(row) * pitch + col]);
    return out;
}

// The mode name as printed: 36 cells, black ink on white paper.
std::vector<uint32_t> ExpectedModeName(int mode) {
    const int pitch = 8 * ModeNameLength;
    std::vector<uint32_t> image(pitch * 16, White);
    // Cell k starts at column 8 * k: with a pitch of 288, row 1, column 3 of cell 2 is pixel 288 +
    // 16 + 3 = 307.
    for (int k = 0; k < ModeNameLength; ++k)
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 8; ++i)
                if (FontInk(static_cast<uint8_t>(ModeTable[mode].name[k]), r, i)) image[r * pitch + 8 * k + i] = 0;
    return image;
}

void ExpectScreen(const RunResult& run, const Panel& panel, int mode) {
    // A failed ASSERT leaves only this helper, before Crop could read outside a smaller picture;
    // the calling test goes on.
    ASSERT_EQ(run.width, 1920);
    ASSERT_EQ(run.height, 1110);
    std::vector<uint32_t> got = Crop(run.shot, run.width, 1520, 0, PanelWidth, PanelHeight);
    std::vector<uint32_t> want = ExpectedPanel(panel);
    EXPECT_TRUE(got == want) << DescribeDifferences(got, want, PanelWidth);
    got = Crop(run.shot, run.width, 10, 10, 8 * ModeNameLength, 16);
    want = ExpectedModeName(mode);
    EXPECT_TRUE(got == want) << DescribeDifferences(got, want, 8 * ModeNameLength);
}

}  // namespace

TEST(ProgramPanel, StartStateAndEscape) {
    RunResult run = RunQuorvane("frames 2\nkey Escape\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectScreen(run, Panel(), 15);
}

TEST(ProgramPanel, KeysAndClicksShowOnThePanel) {
    Panel panel;
    const PanelButton& texture = panel.button(BtnTexture);
    // The middle of the button, moved from panel to window coordinates: a button spanning columns
    // 2 to 85 would be clicked at 1520 + 43 = 1563.
    const int x = 1520 + (texture.x0 + texture.x1) / 2, y = (texture.y0 + texture.y1) / 2;
    std::ostringstream events;
    events << "key F12\nkey Space\nkey Space\nkey Space\nkey F\n"
           << "down " << x << " " << y << "\nup " << x << " " << y << "\n"
           << "frames 1\nkey Escape\n";
    RunResult run = RunQuorvane(events.str());
    EXPECT_EQ(run.status, 0) << run.errors;
    panel.button(BtnRotary).current = 1;
    // Three presses of Space step from the starting mode 15 through 16 and 17 and wrap to 0, the
    // mode ExpectScreen is given below.
    panel.button(BtnDrawModel).current = 0;
    panel.button(BtnDisplacementFactor).current = 1;
    panel.button(BtnTexture).current = 1;
    ExpectScreen(run, panel, 0);
}

TEST(ProgramPanel, RawTextureFailuresShowTheMessage) {
    fs::path shortFile = TestPath("short.raw"), good = TestPath("good.raw"), dir = TestPath("dir");
    // One byte less than 512 * 512 * 3 = 786432, the smallest size accepted, so the two files test
    // both sides of the limit.
    std::ofstream(shortFile, std::ios::binary) << std::string(786431, 'a');
    std::ofstream(good, std::ios::binary) << std::string(786432, 'b');
    fs::create_directories(dir);
    // The four X keys take the four answers in order, which fixes the order of the messages
    // compared below.
    RunResult run = RunQuorvane("key X\nkey X\nkey X\nkey X\nkey Escape\n",
                         {shortFile.string(), dir.string(), good.string(), "/nonexistent/x.raw"});
    EXPECT_EQ(run.status, 0);
    // The short file, the directory and the missing one, each with its
    // reason; the good one says where it came from.
    const std::string refused = "quorvane: Not an RAW 512X512 file or read error.\n";
    EXPECT_EQ(run.errors, "quorvane: " + shortFile.string() + ": too short (786431 bytes, less than 786432)\n" +
                              refused + "quorvane: " + dir.string() + ": a directory, not a file\n" + refused +
                              "quorvane: texture read from " + good.string() + "\n" +
                              "quorvane: /nonexistent/x.raw: not found\n" + refused);
    fs::remove(shortFile);
    fs::remove(good);
    fs::remove_all(dir);
}
