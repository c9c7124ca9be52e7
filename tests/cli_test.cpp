#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "tests/support/shared_models.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"

namespace {

const std::string Binary = QUORVANE_BINARY;
const std::string Fels = SharedModel("fels.3ds");

struct Picture {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Counts a value inside the view, which starts at client row 30.
    int CountInView(uint32_t value, int viewWidth, int viewHeight) const {
        int n = 0;
        for (int y = 30; y < 30 + viewHeight; ++y)
            for (int x = 0; x < viewWidth; ++x) n += at(x, y) == value;
        return n;
    }
};

Picture Shot(const std::vector<std::string>& extra, int& status) {
    std::string png = TempPath("shot.png");
    std::vector<std::string> args = {Binary, "--headless", "--screen", "1024x768", "--screenshot", png};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = RunProcess(args);
    status = r.status;
    Picture p;
    EXPECT_TRUE(ReadPng(png, p.pixels, p.width, p.height)) << r.errors;
    std::remove(png.c_str());
    return p;
}

}  // namespace

TEST(CommandLine, ModesThirteenAndFourteenShowEdgesAndPoints) {
    SKIP_WITHOUT_SHARED_MODELS();
    int status = 0;
    // View of a 1024 x 768 screen: 624 x 668; the client is 1024 x 798.
    Picture points = Shot({"--mode", "14", "--frames", "3", Fels}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(points.width, 1024);
    EXPECT_EQ(points.height, 798);
    EXPECT_GT(points.CountInView(0xFFFFFF, 624, 668), 150);  // most of fels' 386 vertices
    EXPECT_EQ(points.CountInView(0x00FF00, 624, 668), 0);
    Picture edges = Shot({"--mode", "13", "--frames", "3", Fels}, status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(edges.CountInView(0x00FF00, 624, 668), 2000);
    EXPECT_EQ(edges.CountInView(0xFFFFFF, 624, 668), 0);
}

TEST(CommandLine, SeededRunsAreRepeatable) {
    SKIP_WITHOUT_SHARED_MODELS();
    int status = 0;
    Picture a = Shot({"--mode", "13", "--frames", "5", "--seed", "42", Fels}, status);
    Picture b = Shot({"--mode", "13", "--frames", "5", "--seed", "42", Fels}, status);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(CommandLine, ExitStatuses) {
    SKIP_WITHOUT_SHARED_MODELS();
    std::string empty = SharedModel("empty.3ds");
    std::string missing = TempPath("does-not-exist.3ds");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* stderrHas;
    };
    const Case cases[] = {
        {{"--headless", "--frames", "1", empty}, 1, "quorvane: Not an 3d object file or read error."},
        {{"--headless", "--frames", "1", missing}, 1, "quorvane: Not an 3d object file or read error."},
        {{"--headless", "--frames", "1", "--answer", empty}, 1, "Not an 3d object file or read error."},
        {{"--headless", "--frames", "1"}, 0, ""},  // no answer left: the dialog was cancelled
        {{"--mode", "99", Fels}, 2, "--mode"},
        {{"--headless", "--events", missing, Fels}, 2, "cannot read"},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {Binary};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.status, c.status) << args.back() << "\n" << r.errors;
        EXPECT_NE(r.errors.find(c.stderrHas), std::string::npos) << r.errors;
    }
}

TEST(CommandLine, EscapeFromTheEventScriptEndsWithZero) {
    SKIP_WITHOUT_SHARED_MODELS();
    std::string events = TempPath("escape.events");
    std::ofstream(events) << "frames 2\nkey Escape\nframes 1000000\n";
    ProcessResult r = RunProcess({Binary, "--headless", "--events", events, Fels}, 60);
    EXPECT_EQ(r.status, 0) << r.errors;
    std::remove(events.c_str());
}

// Every mode reaches its rasterizer from the command line: the view holds
// the object (a fair share of lit pixels), and no two modes look the same.
TEST(CommandLine, EveryModeDrawsItsOwnPicture) {
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    std::vector<std::vector<uint32_t>> views;
    for (int mode = 0; mode < 18; ++mode) {
        SCOPED_TRACE(mode);
        int status = 0;
        Picture p = Shot({"--mode", std::to_string(mode), "--frames", "2", "--seed", "7", knot}, status);
        EXPECT_EQ(status, 0);
        std::vector<uint32_t> view;
        for (int y = 30; y < 30 + 668; ++y)
            for (int x = 0; x < 624; ++x) view.push_back(p.at(x, y));
        const long lit = std::count_if(view.begin(), view.end(), [](uint32_t c) { return c != 0; });
        // Points light only a few hundred pixels; every other mode thousands.
        EXPECT_GT(lit, mode == 14 ? 500 : 5000);
        for (size_t other = 0; other < views.size(); ++other) EXPECT_NE(views[other], view) << "same as mode " << other;
        views.push_back(std::move(view));
    }
}

TEST(CommandLine, RefusesAProcessorWithoutTheBaselineInsteadOfCrashing) {
    // An emulated processor of the generation before SSE4.1.
    ProcessResult probe = RunProcess({"qemu-x86_64", "--version"});
    if (probe.status != 0) GTEST_SKIP() << "qemu-x86_64 not installed";
    ProcessResult old = RunProcess({"qemu-x86_64", "-cpu", "core2duo", Binary, "--version"});
    EXPECT_EQ(old.status, 1);
    EXPECT_EQ(old.errors, "This program needs a processor with SSE4.1.\n");
    EXPECT_EQ(old.output, "");
    ProcessResult capable = RunProcess({"qemu-x86_64", "-cpu", "Nehalem", Binary, "--version"});
    EXPECT_EQ(capable.status, 0);
    EXPECT_EQ(capable.output, "quorvane 0.1\n");
}
