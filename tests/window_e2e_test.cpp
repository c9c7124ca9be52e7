// The real SDL2 window under a virtual X server: real key presses and a
// real drop go through the window system's queue and change what the
// program shows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "formats/exchange.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

bool OnPath(const std::string& program) {
    return RunProcess({"sh", "-c", "command -v \"$0\" >/dev/null", program}, 10).status == 0;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// An X server of our own at 1280 x 800, and the environment that reaches it.
struct VirtualDisplay {
    int display = 90 + static_cast<int>(getpid() % 500);  // free of other runs
    ChildProcess xvfb{{"Xvfb", ":" + std::to_string(display), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}};
    // The display and message-bus libraries keep memory to the end of the
    // process; a sanitizer build would count that as our leak.
    std::vector<std::string> env = {"DISPLAY=:" + std::to_string(display), "SDL_AUDIODRIVER=dummy",
                                    "ASAN_OPTIONS=detect_leaks=0"};

    VirtualDisplay() {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        struct stat st;
        for (int i = 0; i < 500 && stat(socket.c_str(), &st) != 0; ++i) Pause(10);
    }
    ~VirtualDisplay() { xvfb.End(); }

    // The program's window, once it is there; empty when it never came.
    std::string Window() {
        ProcessResult found = RunProcess({"xdotool", "search", "--sync", "--name", "Quorvane SSE3"}, 30, env);
        if (found.status != 0) return {};
        return found.output.substr(0, found.output.find('\n'));
    }
    int Key(const std::string& window, const std::string& key) {
        return RunProcess({"xdotool", "windowfocus", "--sync", window, "key", key}, 20, env).status;
    }
};

}  // namespace

TEST(WindowEndToEnd, KeyPressInTheRealWindowSwitchesTheMode) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
    ProcessResult check = RunProcess({QUORVANE_BINARY, "--version"});
    ASSERT_EQ(check.status, 0);

    VirtualDisplay x;
    ASSERT_TRUE(x.xvfb.Started());
    const std::vector<std::string>& env = x.env;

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
    x.xvfb.End();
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

// O with the desktop's dialog (a stand-in for zenity that answers with a
// file), P three times, and a file dropped on the window by a drag source
// speaking the X drag-and-drop protocol. With the object standing still,
// the knot dropped back gives the first picture again exactly.
TEST(WindowEndToEnd, OpenDropAndScreenshotKeysInTheRealWindow) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
#ifndef QUORVANE_XDND_DROP
    GTEST_SKIP() << "built without the X11 headers, so without the drag source for a real drop";
#else
    TempDir dir;
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    const std::vector<Vec3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<Face> faces = {{0, 1, 2}, {0, 2, 3}};
    const std::string chosen = WriteFile(dir / "square.stl", EncodeStl(square, faces));
    std::filesystem::create_directories(dir.path / "bin");
    const std::string zenity = WriteFile(dir / "bin/zenity", "#!/bin/sh\nprintf '%s\\n' '" + chosen + "'\n");
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);

    VirtualDisplay x;
    ASSERT_TRUE(x.xvfb.Started());
    std::vector<std::string> env = x.env;
    env.push_back("PATH=" + dir.path.string() + "/bin:" + std::getenv("PATH"));
    // In a folder of its own, where P writes its pictures.
    ChildProcess program({"sh", "-c", "cd \"$0\" && exec \"$@\" 2>errors.txt", dir.path.string(), QUORVANE_BINARY,
                          "--mode", "13", knot},
                         env);
    ASSERT_TRUE(program.Started());
    const std::string window = x.Window();
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    Pause(300);
    EXPECT_EQ(x.Key(window, "F11"), 0);  // "run / stop": the object stands still
    Pause(300);
    EXPECT_EQ(x.Key(window, "p"), 0);
    Pause(300);
    EXPECT_EQ(x.Key(window, "o"), 0);
    Pause(800);
    EXPECT_EQ(x.Key(window, "p"), 0);
    Pause(300);
    ProcessResult drop = RunProcess({QUORVANE_XDND_DROP, window, "300", "300", knot}, 20, env);
    EXPECT_EQ(drop.status, 0) << drop.errors;
    Pause(800);
    EXPECT_EQ(x.Key(window, "p"), 0);
    Pause(300);
    EXPECT_EQ(x.Key(window, "Escape"), 0);
    EXPECT_EQ(program.Wait(30), 0);

    std::ifstream in(dir / "errors.txt");
    std::vector<std::string> shots;
    for (std::string line; std::getline(in, line);) {
        const std::string said = "quorvane: screenshot written to ";
        EXPECT_EQ(line.rfind(said, 0), 0u) << "unexpected: " << line;
        if (line.rfind(said, 0) == 0) shots.push_back(line.substr(said.size()));
    }
    ASSERT_EQ(shots.size(), 3u);
    std::vector<uint32_t> picture[3];
    for (int i = 0; i < 3; ++i) {
        int w = 0, h = 0;
        EXPECT_EQ(std::filesystem::path(shots[i]).parent_path(), dir.path);
        ASSERT_TRUE(ReadPng(shots[i], picture[i], w, h)) << shots[i];
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 830);
    }
    size_t changed = 0;
    for (size_t i = 0; i < picture[0].size(); ++i) changed += picture[0][i] != picture[1][i];
    EXPECT_GT(changed, 1000u) << "O showed the square instead of the knot";
    EXPECT_TRUE(picture[0] == picture[2]) << "the dropped knot looks as it did at the start";
#endif
}
