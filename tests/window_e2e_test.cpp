// The real SDL2 window under a virtual X server: a real key press goes
// through the window system's queue and changes what the program shows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/png_io.h"
#include "tests/support/process.h"

namespace {

bool OnPath(const std::string& program) {
    return RunProcess({"sh", "-c", "command -v \"$0\" >/dev/null", program}, 10).status == 0;
}

}  // namespace

TEST(WindowEndToEnd, KeyPressInTheRealWindowSwitchesTheMode) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
    ProcessResult check = RunProcess({QUORVANE_BINARY, "--version"});
    ASSERT_EQ(check.status, 0);

    // A display number of our own, free of other runs.
    int display = 90 + static_cast<int>(getpid() % 500);
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
    ChildProcess xvfb({"Xvfb", ":" + std::to_string(display), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.Started());
    struct stat st;
    for (int i = 0; i < 500 && stat(socket.c_str(), &st) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The display and message-bus libraries keep memory to the end of the
    // process; a sanitizer build would count that as our leak.
    std::vector<std::string> env = {"DISPLAY=:" + std::to_string(display), "SDL_AUDIODRIVER=dummy",
                                    "ASAN_OPTIONS=detect_leaks=0"};

    std::string png = TempPath("window.png");
    std::string sample = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    ChildProcess program({QUORVANE_BINARY, "--mode", "13", "--screenshot", png, sample}, env);
    ASSERT_TRUE(program.Started());

    ProcessResult found = RunProcess({"xdotool", "search", "--sync", "--name", "Quorvane SSE3"}, 30, env);
    ASSERT_EQ(found.status, 0) << "the window did not appear";
    std::string window = found.output.substr(0, found.output.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Space: "Simple line" (13) to "Nodes of object" (14); then Escape.
    EXPECT_EQ(RunProcess({"xdotool", "windowfocus", "--sync", window, "key", "space"}, 20, env).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(RunProcess({"xdotool", "windowfocus", "--sync", window, "key", "Escape"}, 20, env).status, 0);
    int status = program.Wait(30);
    xvfb.End();
    EXPECT_EQ(status, 0);

    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(png, pixels, w, h));
    std::remove(png.c_str());
    // The client area is the screen plus the 30-row strip; the view is 880 x 700.
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 830);
    int white = 0, green = 0;
    for (int y = 30; y < 730; ++y)
        for (int x = 0; x < 880; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * w + x];
            white += p == 0xFFFFFF;
            green += p == 0x00FF00;
        }
    EXPECT_GT(white, 500);  // points of the knot
    EXPECT_EQ(green, 0);    // no edges left: the key press took effect
}
