/*
 * Runs the built program as a child process and judges it from outside, by its exit status, its
 * error output and the screenshot it writes. Shot puts the caller's arguments behind a fixed
 * headless set and turns the resulting PNG into a Picture, whose view area the picture tests then
 * count or compare. The other tests start the program directly, with small files written to
 * temporary paths beforehand and removed afterwards. Across them status 0 stands for a normal end,
 * 1 for an object or a start that failed and 2 for arguments or an events file that were refused.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "raster/modes.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"

namespace {

const std::string Binary = QUORVANE_BINARY;
// Our own sample, made by tools/make_sample: every clone has it.
const std::string Knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";

struct Picture {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    // Pixels are stored row by row, so in a picture 1024 wide at(0, 30) is element 30720. The
    // caller keeps x and y inside the picture.
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Counts a value inside the view, which starts at client row 30.
    int CountInView(uint32_t value, int viewWidth, int viewHeight) const {
        int n = 0;
        for (int y = 30; y < 30 + viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x) n += at(x, y) == value;
        return n;
    }
};

// Returns the picture and hands the exit status back through the reference, leaving the caller to
// judge it. If the PNG cannot be read, the program's own error output becomes the failure message.
Picture Shot(const std::vector<std::string>& extra, int& status) {
    std::string png = TempPath("shot.png");
    std::vector<std::string> args = {Binary, "--headless", "--screen", "1024x768", "--screenshot", png};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = RunProcess(args);
    status = r.status;
    Picture p;
    EXPECT_TRUE(ReadPng(png, p.pixels, p.width, p.height)) << r.errors;
    // Removed so that a later call cannot take this picture for its own.
    std::remove(png.c_str());
    return p;
}

}  // namespace

TEST(CommandLine, ModesThirteenAndFourteenShowEdgesAndPoints) {
    int status = 0;
    // View of a 1024 x 768 screen: 624 x 668; the client is 1024 x 798.
    Picture points = Shot({"--mode", "14", "--frames", "3", Knot}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(points.width, 1024);
    EXPECT_EQ(points.height, 798);
    // Points are drawn in white and edges in pure green. Each mode must show plenty of its own
    // colour and not one pixel of the other's, which tells the two modes apart.
    EXPECT_GT(points.CountInView(0xFFFFFF, 624, 668), 150);  // a fair share of the knot's 1920 vertices
    EXPECT_EQ(points.CountInView(0x00FF00, 624, 668), 0);
    Picture edges = Shot({"--mode", "13", "--frames", "3", Knot}, status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(edges.CountInView(0x00FF00, 624, 668), 2000);
    EXPECT_EQ(edges.CountInView(0xFFFFFF, 624, 668), 0);
}

TEST(CommandLine, SeededRunsAreRepeatable) {
    int status = 0;
    Picture a = Shot({"--mode", "13", "--frames", "5", "--seed", "42", Knot}, status);
    Picture b = Shot({"--mode", "13", "--frames", "5", "--seed", "42", Knot}, status);
    // Compares the whole client picture, not just the view, so whatever is drawn around the object
    // has to repeat as well.
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(CommandLine, ExitStatuses) {
    std::string empty = TempPath("empty.3ds");
    // The unnamed stream creates the file and closes it at once, leaving it with no bytes. The
    // braces matter: with parentheses the line would declare a variable called empty.
    std::ofstream{empty};
    std::string missing = TempPath("does-not-exist.3ds");
    std::string models = std::string(QUORVANE_SOURCE_DIR) + "/samples/";
    std::string shot = TempPath("never.png");
    const std::string refused = "quorvane: Not an 3d object file or read error.";
    const std::string tryHelp = "\nTry 'quorvane --help'.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string stderrHas;
    };
    // Expected texts that span a line break also fix the order: first the path with its reason,
    // then the general refusal. The --ui-scale case fails on height alone, since 1920 covers 1040
    // but 1080 falls short of 1270.
    const Case cases[] = {
        {{"--headless", "--frames", "1", empty}, 1, empty + ": empty\n" + refused},
        {{"--headless", "--frames", "1", missing}, 1, missing + ": not found\n" + refused},
        {{"--headless", "--frames", "1", "--answer", empty}, 1, refused},
        {{"--info", models}, 1, models + ": a directory, not a file\n" + refused},
        {{"--headless", "--frames", "1", "--answer", models}, 1, "a directory, not a file\n" + refused},
        {{"--info", "/dev/null"}, 1, "/dev/null: not a regular file\n" + refused},
        {{"--headless", "--frames", "1"}, 0, ""},  // no answer left: the dialog was cancelled
        {{"--mode", "99", Knot}, 2, "quorvane: --mode wants a number from 0 to " + std::to_string(RenderModeCount - 1) + tryHelp},
        {{"--headless", "--events", missing, Knot}, 2, "cannot read " + missing + ": not found"},
        {{"--headless", "--screenshot", shot}, 2, "quorvane: --screenshot needs an object file (or --answer) without a window" + tryHelp},
        {{"--headless", "--bench", Knot}, 2, "quorvane: --bench needs --frames K" + tryHelp},
        {{"--headless", "--ui-scale", "2", "--screen", "1920x1080", Knot}, 2,
         "quorvane: --ui-scale 2 needs a screen of at least 1040x1270, not 1920x1080" + tryHelp},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {Binary};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << "\n" << r.errors;
        EXPECT_NE(r.errors.find(c.stderrHas), std::string::npos) << r.errors;
        // tryHelp starts and ends with a line break, so a refusal made of one message and the hint
        // holds exactly two. A third would mean that something else was printed.
        if (c.stderrHas.find(tryHelp) != std::string::npos) {
            EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 2) << "one line, then the hint";
        }
    }
    std::remove(empty.c_str());
}

// Out of memory is "Startup failed." and status 1, wherever it strikes;
// a huge file is refused by its size before any of it is read.
TEST(CommandLine, OutOfMemoryAndHugeFilesUnderAMemoryLimit) {
    if (ProgramSanitized) GTEST_SKIP() << "the sanitizers cannot start under a memory limit";
    std::string huge = TempPath("huge.3ds");
    {
        std::ofstream out(huge, std::ios::binary);
        // These two bytes are the chunk id 0x4D4D that opens a 3DS file, so the refusal has to
        // come from the size and not from a wrong start.
        out << "MM";
    }
    // 2LL << 30 is 2147483648, one byte more than the largest size the expected message allows.
    // The LL keeps the shift out of 32-bit int, which could not hold the result.
    ASSERT_EQ(truncate(huge.c_str(), 2LL << 30), 0);  // sparse: costs no disk
    struct Case {
        const char* what;
        std::string command;
        int status;
        std::string stderrHas;
    };
    // ulimit -v counts in units of 1024 bytes, so this allows 409,600,000 bytes of address space.
    // A buffer of 16000 x 16000 pixels at four bytes each would need 1,024,000,000. With exec the
    // program replaces the shell, so the status is its own.
    const std::string limit = "ulimit -v 400000; exec ";
    const Case cases[] = {
        {"a 2 GB object file", limit + Binary + " --info " + huge, 1,
         huge + ": too large (2147483648 bytes, more than 2147483647)\nquorvane: Not an 3d object file"},
        {"view buffers beyond the limit", limit + Binary + " --headless --frames 1 --screen 16000x16000 " + Knot, 1,
         "quorvane: Startup failed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult r = RunProcess({"sh", "-c", c.command}, 30);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_NE(r.errors.find(c.stderrHas), std::string::npos) << r.errors;
        // An exception that nobody caught would normally print its type name on the way out, so
        // the name's absence shows that the failure was handled.
        EXPECT_EQ(r.errors.find("bad_alloc"), std::string::npos) << r.errors;
    }
    std::remove(huge.c_str());
}

// SIGTERM and SIGINT end a running program through its exit path: the
// screenshot it owes is written and the status is 0.
TEST(CommandLine, TerminationSignalsEndThroughTheExitPath) {
    // The first picture says the program is in its loop, its handlers set:
    // a signal before that would end it as any process, however loaded the
    // machine is.
    std::string ready = TempPath("running.png");
    std::string events = TempPath("long.events");
    // A billion frames keep the program from ending by itself before the signal arrives. The
    // unnamed stream is closed at the end of this statement, so the script is complete when the
    // program opens it.
    std::ofstream(events) << "shot " << ready << "\nframes 1000000000\n";
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // Without this the picture left by the SIGTERM round would end the SIGINT round's wait at
        // once, and the signal could arrive before the handlers are set.
        std::remove(ready.c_str());
        std::string png = TempPath("signalled.png");
        ChildProcess program({Binary, "--headless", "--screen", "640x520", "--events", events, "--screenshot", png,
                              Knot});
        ASSERT_TRUE(program.Started());
        // Waits at most 3000 * 10 ms, about 30 seconds, plus the time the checks take.
        for (int i = 0; i < 3000 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(ready)) << "the program never ran its events";
        program.Signal(sig);
        EXPECT_EQ(program.Wait(20), 0);
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadPng(png, pixels, w, h));
        std::remove(png.c_str());
    }
    std::remove(ready.c_str());
    std::remove(events.c_str());
}

// A hostile events file cannot drive the terminal through the message.
TEST(CommandLine, EventsFileMessagesAreEscaped) {
    std::string events = TempPath("hostile.events");
    // The key name carries the terminal sequences that set the window title and clear the screen.
    // They must come back as visible text such as \x1B, with no raw escape byte anywhere in the
    // output.
    std::ofstream(events) << "frames 1\nkey \x1b]0;owned\x07\x1b[2J\n";
    ProcessResult r = RunProcess({Binary, "--headless", "--events", events, "x.3ds"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("line 2: unknown key \\x1B]0;owned\\x07\\x1B[2J\n"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find('\x1b'), std::string::npos);
    std::remove(events.c_str());
}

TEST(CommandLine, EscapeFromTheEventScriptEndsWithZero) {
    std::string events = TempPath("escape.events");
    // The million frames after the key stand in the way of a quick normal end if Escape were
    // ignored.
    std::ofstream(events) << "frames 2\nkey Escape\nframes 1000000\n";
    ProcessResult r = RunProcess({Binary, "--headless", "--events", events, Knot}, 60);
    EXPECT_EQ(r.status, 0) << r.errors;
    std::remove(events.c_str());
}

// Every mode reaches its rasterizer from the command line: the view holds
// the object (a fair share of lit pixels), and no two modes look the same.
TEST(CommandLine, EveryModeDrawsItsOwnPicture) {
    std::vector<std::vector<uint32_t>> views;
    // Frames and seed are the same for each mode, so a difference between two views comes from the
    // mode.
    for (int mode = 0; mode < 18; ++mode) {
        SCOPED_TRACE(mode);
        int status = 0;
        Picture p = Shot({"--mode", std::to_string(mode), "--frames", "2", "--seed", "7", Knot}, status);
        EXPECT_EQ(status, 0);
        std::vector<uint32_t> view;
        for (int y = 30; y < 30 + 668; ++y)
            for (int x = 0; x < 624; ++x) view.push_back(p.at(x, y));
        const long lit = std::count_if(view.begin(), view.end(), [](uint32_t c) { return c != 0; });
        // Points light only a few hundred pixels; every other mode thousands.
        EXPECT_GT(lit, mode == 14 ? 500 : 5000);
        // Comparing with each earlier view covers all pairs, 153 for 18 modes. It must happen
        // before the move below empties view.
        for (size_t other = 0; other < views.size(); ++other) EXPECT_NE(views[other], view) << "same as mode " << other;
        views.push_back(std::move(view));
    }
}

TEST(CommandLine, RefusesAProcessorWithoutTheBaselineInsteadOfCrashing) {
    if (ProgramSanitized) GTEST_SKIP() << "the sanitizers cannot start in the emulator";
    // An emulated processor of the generation before SSE4.1.
    ProcessResult probe = RunProcess({"qemu-x86_64", "--version"});
    if (probe.status != 0) GTEST_SKIP() << "qemu-x86_64 not installed";
    // Even --version must be refused here, with the program's own message and status and nothing
    // on standard output.
    ProcessResult old = RunProcess({"qemu-x86_64", "-cpu", "core2duo", Binary, "--version"});
    EXPECT_EQ(old.status, 1);
    EXPECT_EQ(old.errors, "This program needs a processor with SSE4.1.\n");
    EXPECT_EQ(old.output, "");
    // The counterpart: a processor that has SSE4.1, under the same emulator, shows that the
    // refusal above came from the processor and not from the emulation.
    ProcessResult capable = RunProcess({"qemu-x86_64", "-cpu", "Nehalem", Binary, "--version"});
    EXPECT_EQ(capable.status, 0);
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // output and leaves the rest free.
    EXPECT_EQ(capable.output.rfind("quorvane 0.1\n", 0), 0u) << capable.output;
}
