// The real SDL2 window under a virtual X server: real key presses, wheel
// turns and a real drop go through the window system's queue and change
// what the program shows; without a display, or without a file dialog, it
// says so.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "app/font.h"
#include "app/help_overlay.h"
#include "formats/threeds.h"
#include "tests/support/panel_expect.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

bool OnPath(const std::string& program) {
    return RunProcess({"sh", "-c", "command -v \"$0\" >/dev/null", program}, 10).status == 0;
}

#ifdef QUORVANE_WINDOWED
constexpr bool Windowed = true;
#else
constexpr bool Windowed = false;
#endif

// Why the real window cannot be driven here; empty when it can.
std::string WindowMissing(const std::vector<std::string>& tools) {
    if (!Windowed) return "built without SDL2";
    for (const std::string& tool : tools)
        if (!OnPath(tool)) return tool + " not installed";
    return "";
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const std::string Sample = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";

// A virtual X server of our own, 1280 x 800 unless asked, for one test.
struct VirtualDisplay {
    std::unique_ptr<ChildProcess> xvfb;
    // The display and message-bus libraries keep memory to the end of the
    // process; a sanitizer build would count that as our leak.
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};

    // The server picks a free display itself and tells us which: a number of
    // our own choosing could be another run's, whose windows we would then
    // find and press.
    bool Start(const std::string& screen = "1280x800x24") {
        int told[2];
        if (pipe(told) != 0) return false;
        xvfb = std::make_unique<ChildProcess>(std::vector<std::string>{
            "Xvfb", "-displayfd", std::to_string(told[1]), "-screen", "0", screen, "-nolisten", "tcp"});
        close(told[1]);
        std::string number;
        pollfd ready{told[0], POLLIN, 0};
        char c = 0;
        while (xvfb->Started() && poll(&ready, 1, 30000) == 1 && read(told[0], &c, 1) == 1 && c != '\n') number += c;
        close(told[0]);
        if (c != '\n' || number.empty()) return false;
        env.push_back("DISPLAY=:" + number);
        return true;
    }

    // The first window whose name matches, once it is there; empty if none.
    std::string Find(const std::string& name) {
        ProcessResult found = RunProcess({"xdotool", "search", "--sync", "--name", name}, 30, env);
        return found.status == 0 ? found.output.substr(0, found.output.find('\n')) : "";
    }
    // xdotool's search misses the box that SDL draws from a child process;
    // xwininfo lists every window with its name.
    std::string FindTopLevel(const std::string& name) {
        const std::string quoted = " \"" + name + "\": ";
        for (int i = 0; i < 300; ++i) {
            std::istringstream tree(RunProcess({"xwininfo", "-root", "-tree"}, 10, env).output);
            for (std::string line; std::getline(tree, line);) {
                if (line.find(quoted) == std::string::npos) continue;
                const size_t id = line.find("0x");
                return line.substr(id, line.find(' ', id) - id);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    // A window manager, for what only a managed window does (placement,
    // decorations, focus); false when none is installed.
    std::unique_ptr<ChildProcess> manager;
    bool StartWindowManager() {
        if (!OnPath("openbox")) return false;
        manager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"}, env);
        // Its own check window says it is running. A loaded machine (the
        // whole suite side by side) can take well over ten seconds for that.
        for (int i = 0; i < 400; ++i) {
            if (RunProcess({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 10, env).output.find("window id") !=
                std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    int Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return RunProcess(args, 20, env).status;
    }
};

// Where a managed window's client is, and what the manager put around it.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
    std::string info;
};

Frame MeasureFrame(VirtualDisplay& x, const std::string& window) {
    Frame f;
    f.info = RunProcess({"xwininfo", "-id", window}, 10, x.env).output;
    auto field = [&](const std::string& name) {
        const size_t at = f.info.find(name + ":");
        return at == std::string::npos ? -100000 : std::stoi(f.info.substr(at + name.size() + 1));
    };
    f.x = field("Absolute upper-left X"), f.y = field("Absolute upper-left Y");
    f.width = field("Width"), f.height = field("Height");
    const std::string extents = RunProcess({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}, 10, x.env).output;
    EXPECT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &f.left, &f.right, &f.top,
                          &f.bottom),
              4)
        << extents;
    return f;
}

// The frame, decorations and all, lies inside the screen.
void ExpectOnScreen(const Frame& f, int screenWidth, int screenHeight) {
    EXPECT_GT(f.top, 0) << "decorated";
    EXPECT_GE(f.x - f.left, 0);
    EXPECT_GE(f.y - f.top, 0);
    EXPECT_LE(f.x + f.width + f.right, screenWidth) << f.info;
    EXPECT_LE(f.y + f.height + f.bottom, screenHeight) << f.info;
}

struct View {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    // Bounding box of the pixels of one colour inside the 880 x 700 view at
    // client row 30, in view coordinates.
    int count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void Bound(uint32_t colour) {
        for (int y = 0; y < 700; ++y)
            for (int x = 0; x < 880; ++x) {
                if (pixels[static_cast<size_t>(y + 30) * width + x] != colour) continue;
                ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
};

// The knot in "Simple line" (13) in a real window; its picture goes to
// `png` when the program ends.
struct KnotWindow {
    VirtualDisplay x;
    std::string png;
    std::unique_ptr<ChildProcess> program;
    std::string window;

    void Open(const std::string& name) {
        png = TempPath(name);
        ASSERT_TRUE(x.Start());
        program = std::make_unique<ChildProcess>(
            std::vector<std::string>{QUORVANE_BINARY, "--screen", "1280x800", "--mode", "13", "--screenshot", png, Sample},
            x.env);
        ASSERT_TRUE(program->Started());
        window = x.Find("Quorvane SSE3");
        ASSERT_FALSE(window.empty()) << "the window did not appear";
        Pause(300);
    }

    // Escape, once what was sent has had time to show; `shown` is the
    // picture of the end.
    void Close(View& shown) {
        Pause(500);
        EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "Escape"}), 0);
        EXPECT_EQ(program->Wait(30), 0);
        ASSERT_TRUE(ReadPng(png, shown.pixels, shown.width, shown.height));
        std::remove(png.c_str());
    }
};

}  // namespace

TEST(WindowEndToEnd, KeyPressInTheRealWindowSwitchesTheMode) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
    KnotWindow k;
    ASSERT_NO_FATAL_FAILURE(k.Open("window.png"));
    // Space: "Simple line" (13) to "Nodes of object" (14); then Escape.
    EXPECT_EQ(k.x.Xdotool({"windowfocus", "--sync", k.window, "key", "space"}), 0);
    View v;
    ASSERT_NO_FATAL_FAILURE(k.Close(v));
    // The client area is the screen plus the 30-row strip; the view is 880 x 700.
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.height, 830);
    View edges = v;
    v.Bound(0xFFFFFF);
    edges.Bound(0x00FF00);
    EXPECT_GT(v.count, 500);      // points of the knot
    EXPECT_EQ(edges.count, 0);    // no edges left: the key press took effect
}

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, in the real window; plain
// Z is still no key of its own.
TEST(WindowEndToEnd, UndoAndRedoKeys) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    const std::string said = TempPath("undo_keys.err");
    ChildProcess program({"sh", "-c", "exec \"$0\" --mode 13 \"$1\" 2> \"$2\"", QUORVANE_BINARY, Sample, said}, x.env);
    ASSERT_TRUE(program.Started());
    const std::string window = x.Find("Quorvane SSE3");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    Pause(300);
    for (const char* key : {"F2", "z", "ctrl+z", "ctrl+shift+z", "ctrl+z", "ctrl+y", "Escape"}) {
        EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", key}), 0) << key;
        Pause(200);
    }
    EXPECT_EQ(program.Wait(30), 0);
    std::ifstream in(said);
    const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(said.c_str());
    EXPECT_NE(errors.find("quorvane: undo: cur object hrt\nquorvane: redo: cur object hrt\nquorvane: undo: cur object "
                          "hrt\nquorvane: redo: cur object hrt\n"),
              std::string::npos)
        << errors;
}

// Five notches of the wheel towards the user are five "zoom out"s: the knot
// shrinks to 0.8^5 of its size, inside a box it overflows at the start.
TEST(WindowEndToEnd, WheelTurnZoomsOut) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
    KnotWindow k;
    ASSERT_NO_FATAL_FAILURE(k.Open("wheel.png"));
    // Button 5 is a notch towards the user.
    EXPECT_EQ(
        k.x.Xdotool({"mousemove", "--window", k.window, "440", "380", "click", "--repeat", "5", "--delay", "50", "5"}),
        0);
    View v;
    ASSERT_NO_FATAL_FAILURE(k.Close(v));
    v.Bound(0x00FF00);
    // ViewScale 350 * 0.8^5 = 115: no corner of the unit cube comes farther
    // than 200 pixels from the centre (440, 350), lines a pixel wider; the
    // unzoomed knot spans some 600.
    const int reach = 205;
    EXPECT_GT(v.count, 500);
    EXPECT_GE(v.left, 440 - reach);
    EXPECT_LE(v.right, 440 + reach);
    EXPECT_GE(v.top, 350 - reach);
    EXPECT_LE(v.bottom, 350 + reach);
}

// No display, or one that cannot be reached: the program says so at once
// instead of running invisibly.
TEST(WindowEndToEnd, NoDisplayIsSaid) {
    struct Case {
        std::vector<std::string> environment;
        std::string said;
    } cases[] = {
        {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, "(no display)"},
        {{"DISPLAY=:7777", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, "(no display at :7777)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.environment;
        env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the display libraries' own, as above
        ProcessResult r = RunProcess({QUORVANE_BINARY, Sample}, 20, env);
        if (r.errors.find("no window support") != std::string::npos) GTEST_SKIP() << "built without SDL2";
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("quorvane: cannot open a window " + c.said + "; use --headless\n"), std::string::npos)
            << r.errors;
    }
}

// Started from a launcher, with no file and no dialog program: the message
// comes in a box, and the program ends through its exit path when the box
// is closed, or when SIGTERM comes while the box is up.
TEST(WindowEndToEnd, NoObjectFileIsSaidInAMessageBox) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool", "xwininfo"}); !why.empty()) GTEST_SKIP() << why;
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Return");
        VirtualDisplay x;
        ASSERT_TRUE(x.Start());
        std::string errors = TempPath("nofile.err");
        std::vector<std::string> env = x.env;
        env.push_back("PATH=/nonexistent");  // neither zenity nor kdialog
        ChildProcess program({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", QUORVANE_BINARY, errors}, env);
        ASSERT_TRUE(program.Started());
        std::string box = x.FindTopLevel("Quorvane");
        ASSERT_FALSE(box.empty()) << "no message box";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (bySignal)
            program.Signal(SIGTERM);
        else
            EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", box, "key", "Return"}), 0);
        EXPECT_EQ(program.Wait(10), 2);
        std::ifstream in(errors);
        std::stringstream said;
        said << in.rdbuf();
        EXPECT_EQ(said.str(), "quorvane: No object file given.\n");
        std::remove(errors.c_str());
        EXPECT_EQ(RunProcess({"xwininfo", "-root", "-tree"}, 10, x.env).output.find("\"Quorvane\""), std::string::npos)
            << "the box stays";
    }
}

// O with the desktop's dialog (a stand-in for zenity that answers with a
// file), P three times, and a file dropped on the window by a drag source
// speaking the X drag-and-drop protocol. With the object standing still,
// the knot dropped back gives the first picture again exactly.
TEST(WindowEndToEnd, OpenDropAndScreenshotKeysInTheRealWindow) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
#ifndef QUORVANE_XDND_DROP
    GTEST_SKIP() << "built without the X11 headers, so without the drag source for a real drop";
#else
    TempDir dir;
    const std::string& knot = Sample;
    const std::vector<Vec3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<Face> faces = {{0, 1, 2}, {0, 2, 3}};
    const std::string chosen = dir / "square.3ds";
    ASSERT_TRUE(Write3ds(chosen, square, faces));
    std::filesystem::create_directories(dir.path / "bin");
    const std::string zenity = WriteFile(dir / "bin/zenity", "#!/bin/sh\nprintf '%s\\n' '" + chosen + "'\n");
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);

    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    std::vector<std::string> env = x.env;
    env.push_back("PATH=" + dir.path.string() + "/bin:" + std::getenv("PATH"));
    // In a folder of its own, where P writes its pictures.
    ChildProcess program({"sh", "-c", "cd \"$0\" && exec \"$@\" 2>errors.txt", dir.path.string(), QUORVANE_BINARY,
                          "--screen", "1280x800", "--mode", "13", knot},
                         env);
    ASSERT_TRUE(program.Started());
    const std::string window = x.Find("Quorvane SSE3");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "F11"}), 0);  // "run / stop": the object stands still
    Pause(300);
    // Back to the start angle, at which a newly opened file is shown too.
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "Home"}), 0);
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "p"}), 0);
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "o"}), 0);
    Pause(800);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "p"}), 0);
    Pause(300);
    ProcessResult drop = RunProcess({QUORVANE_XDND_DROP, window, "300", "300", knot}, 20, env);
    EXPECT_EQ(drop.status, 0) << drop.errors;
    Pause(800);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "p"}), 0);
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "Escape"}), 0);
    EXPECT_EQ(program.Wait(30), 0);

    std::ifstream in(dir / "errors.txt");
    std::vector<std::string> shots, opened;
    for (std::string line; std::getline(in, line);) {
        const std::string said = "quorvane: screenshot written to ", open = "quorvane: opened ";
        if (line.rfind(said, 0) == 0)
            shots.push_back(line.substr(said.size()));
        else if (line.rfind(open, 0) == 0)
            opened.push_back(line.substr(open.size()));
        else if (line != "quorvane: the start view")
            ADD_FAILURE() << "unexpected: " << line;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{chosen + " (4 vertices, 2 faces)", knot + " (1920 vertices, 3840 faces)"}));
    ASSERT_EQ(shots.size(), 3u);
    std::vector<uint32_t> picture[3];
    for (int i = 0; i < 3; ++i) {
        int w = 0, h = 0;
        EXPECT_EQ(std::filesystem::path(shots[i]).parent_path(), dir.path);
        ASSERT_TRUE(ReadPng(shots[i], picture[i], w, h)) << shots[i];
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 830);
    }
    // Below the strip, which tells what each key did.
    size_t changed = 0, back = 0;
    for (size_t i = 30 * 1280; i < picture[0].size(); ++i) {
        changed += picture[0][i] != picture[1][i];
        back += picture[0][i] != picture[2][i];
    }
    EXPECT_GT(changed, 1000u) << "O showed the square instead of the knot";
    EXPECT_EQ(back, 0u) << "the dropped knot looks as it did at the start";
#endif
}

// A file the mesh library never finishes, dropped on the real window: the
// program goes on answering, what was pressed meanwhile is not replayed,
// Escape ends the reading at once (not the program) and the object stays.
TEST(WindowEndToEnd, AHangingImportIsCancelledByEscapeAndTheObjectStays) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
#ifndef QUORVANE_XDND_DROP
    GTEST_SKIP() << "built without the X11 headers, so without the drag source for a real drop";
#else
    TempDir dir;
    // Its only end_header is in a comment: the library walks the header forever.
    const std::string hang = WriteFile(dir / "hang.ply", "ply\nformat ascii 1.0\ncomment end_header\n");
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    ChildProcess program({"sh", "-c", "cd \"$0\" && exec \"$@\" 2>errors.txt", dir.path.string(), QUORVANE_BINARY,
                          "--mode", "13", "--import-timeout", "60", Sample},
                         x.env);
    ASSERT_TRUE(program.Started());
    const std::string window = x.Find("Quorvane SSE3");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "F11"}), 0);
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "p"}), 0);
    Pause(300);
    ProcessResult drop = RunProcess({QUORVANE_XDND_DROP, window, "300", "300", hang}, 20, x.env);
    EXPECT_EQ(drop.status, 0) << drop.errors;
    Pause(1500);
    // The heart, a screenshot and a turn of the wheel, all while it reads.
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "F2", "key", "p", "click", "5"}), 0);
    Pause(300);
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "Escape"}), 0);
    std::string said;
    for (int i = 0; i < 50 && said.find("reading cancelled") == std::string::npos; ++i) {
        Pause(20);
        std::ifstream in(dir / "errors.txt");
        said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(), 1.0);
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "p"}), 0);
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "Escape"}), 0);
    EXPECT_EQ(program.Wait(30), 0);

    std::ifstream in(dir / "errors.txt");
    std::vector<std::string> shots;
    int cancelled = 0;
    for (std::string line; std::getline(in, line);) {
        const std::string shot = "quorvane: screenshot written to ";
        if (line.rfind(shot, 0) == 0)
            shots.push_back(line.substr(shot.size()));
        else if (line == "quorvane: " + hang + ": reading cancelled")
            ++cancelled;
    }
    EXPECT_EQ(cancelled, 1);
    ASSERT_EQ(shots.size(), 2u) << "a press made during the reading was replayed";
    std::vector<uint32_t> before, after;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(shots[0], before, w, h));
    ASSERT_TRUE(ReadPng(shots[1], after, w, h));
    // The view and the panel; the strip above says what happened.
    size_t changed = 0;
    for (size_t i = static_cast<size_t>(30) * w; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed, 0u) << "the object, the zoom or the panel changed";
#endif
}

// The first minute under a window manager: the strip offers "? for keys",
// the pointer resting on "zoom in" shows what it does, F8 is answered in the
// strip, and ? lays the key list over the view.
TEST(WindowEndToEnd, HintTipStripAndKeyListUnderAWindowManager) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool", "xprop", "openbox"}); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    ASSERT_TRUE(x.StartWindowManager());
    auto strip = [](const std::vector<uint32_t>& pixels, int width) {
        std::vector<uint32_t> out;
        for (int r = 10; r < 26; ++r)
            out.insert(out.end(), pixels.begin() + r * width + 314, pixels.begin() + r * width + width - 400);
        return out;
    };
    auto expected = [](const std::string& text, int width) {
        std::vector<uint32_t> image(static_cast<size_t>(width - 400 - 314) * 16, 0);
        DrawLabel(text.c_str(), 0, 0, image.data(), width - 400 - 314);
        return image;
    };
    for (int phase : {1, 2}) {
        SCOPED_TRACE(phase);
        const std::string png = dir / ("phase" + std::to_string(phase) + ".png");
        ChildProcess program({"sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path.string(), QUORVANE_BINARY, "--mode",
                              "13", "--screenshot", png, Sample},
                             x.env);
        ASSERT_TRUE(program.Started());
        const std::string window = x.Find("Quorvane SSE3");
        ASSERT_FALSE(window.empty()) << "the window did not appear";
        Pause(500);
        if (phase == 1) {
            // "zoom in" is the third button of the panel's first column.
            ProcessResult geometry = RunProcess({"xdotool", "getwindowgeometry", window}, 10, x.env);
            const size_t at = geometry.output.find("Geometry: ");
            ASSERT_NE(at, std::string::npos) << geometry.output;
            const int width = std::stoi(geometry.output.substr(at + 10));
            EXPECT_EQ(x.Xdotool({"mousemove", "--window", window, std::to_string(width - 400 + 43), "51"}), 0);
            Pause(1500);
        } else {
            EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "F8"}), 0);
            Pause(300);
            EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "question"}), 0);
            Pause(500);
        }
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(30), 0);
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadPng(png, pixels, w, h));
        if (phase == 1) {
            EXPECT_TRUE(strip(pixels, w) == expected("? for keys", w)) << "the hint before the first key";
            // The tip's backing beside the panel, at the button's row.
            EXPECT_EQ(pixels[static_cast<size_t>(44) * w + (w - 400 - 12)], HelpBacking);
        } else {
            EXPECT_TRUE(strip(pixels, w) == expected("wrote object.asc and object.3ds", w));
            EXPECT_TRUE(std::filesystem::exists(dir / "object.3ds"));
            EXPECT_EQ(pixels[static_cast<size_t>(34) * w + 4], HelpBacking) << "the key list over the view";
        }
    }
}

// A file dialog that takes two seconds: the clicks and keys given to the
// window meanwhile (three on "dr. model", then P, X and S) are dropped, not
// run once it closes; the dialog was asked to open in the current folder
// with every model format as its first filter.
TEST(WindowEndToEnd, InputDuringADialogIsDroppedUnderAWindowManager) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool", "xprop", "openbox"}); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    std::filesystem::create_directories(dir.path / "bin");
    const std::string asked = dir / "asked.txt";
    const std::string zenity = WriteFile(dir / "bin/zenity", "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done >>'" +
                                                                 asked + "'\nsleep 2\nprintf '%s\\n' '" + Sample + "'\n");
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    ASSERT_TRUE(x.StartWindowManager());
    std::vector<std::string> env = x.env;
    env.push_back("PATH=" + dir.path.string() + "/bin:" + std::getenv("PATH"));
    const std::string png = dir / "end.png";
    ChildProcess program({"sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path.string(), QUORVANE_BINARY, "--mode", "13",
                          "--screenshot", png, Sample},
                         env);
    ASSERT_TRUE(program.Started());
    const std::string window = x.Find("Quorvane SSE3");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    Pause(500);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "F11", "o"}), 0);
    Pause(400);
    ProcessResult geometry = RunProcess({"xdotool", "getwindowgeometry", window}, 10, x.env);
    const size_t at = geometry.output.find("Geometry: ");
    ASSERT_NE(at, std::string::npos) << geometry.output;
    const int width = std::stoi(geometry.output.substr(at + 10));
    // "dr. model" is the seventh button of the first column.
    EXPECT_EQ(x.Xdotool({"mousemove", "--window", window, std::to_string(width - 400 + 43), "131", "click", "--repeat",
                         "3", "--delay", "80", "1"}),
              0);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "--delay", "80", "p", "x", "s"}), 0);
    Pause(2500);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(30), 0);

    View v;
    ASSERT_TRUE(ReadPng(png, v.pixels, v.width, v.height));
    v.Bound(0x00FF00);
    EXPECT_GT(v.count, 500) << "still \"Simple line\": the clicks on dr. model were dropped";
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "bin" || name == "asked.txt" || name == "end.png") << "written by a dropped key: " << name;
    }
    std::ifstream in(asked);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    ASSERT_GE(args.size(), 6u);
    EXPECT_EQ(std::count(args.begin(), args.end(), "--file-selection"), 1) << "X opened a dialog after O's";
    EXPECT_EQ(args[1], "--filename=" + dir.path.string() + "/");
    EXPECT_EQ(args[2].rfind("--file-filter=every model file (*.3ds *.asc ", 0), 0u) << args[2];
    EXPECT_EQ(args[3].rfind("--file-filter=3ds objects (*.3ds) | ", 0), 0u) << args[3];
    EXPECT_EQ(args[4].rfind("--file-filter=asc objects (*.asc) | ", 0), 0u) << args[4];
    EXPECT_EQ(args[5].rfind("--file-filter=All files (*.*) | ", 0), 0u) << args[5];
}

// With no dialog program X says so, as O does, instead of nothing.
TEST(WindowEndToEnd, NoDialogProgramIsSaidForTexturesAsForObjects) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    std::vector<std::string> env = x.env;
    env.push_back("PATH=/nonexistent");
    const std::string errors = dir / "errors.txt";
    ChildProcess program({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>\"$2\"", QUORVANE_BINARY, Sample, errors}, env);
    ASSERT_TRUE(program.Started());
    const std::string window = x.Find("Quorvane SSE3");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    Pause(300);
    EXPECT_EQ(x.Xdotool({"windowfocus", "--sync", window, "key", "--delay", "100", "x", "o", "Escape"}), 0);
    EXPECT_EQ(program.Wait(30), 0);
    std::ifstream in(errors);
    std::stringstream said;
    said << in.rdbuf();
    const std::string line = "quorvane: no file dialog to ask with (zenity or kdialog)\n";
    EXPECT_EQ(said.str(), line + line);
}

// Under a window manager the window and its decorations fit the desktop,
// it has the program's icon and names its file; a left drag on the object
// turns it at once, leaving the picture a headless run of the same drag
// gives, "rotary" showing cust.
TEST(WindowEndToEnd, UnderAWindowManagerTheWindowFitsAndADragTurns) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool", "xprop", "xwininfo", "openbox"}); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    ASSERT_TRUE(x.StartWindowManager());
    const std::string png = dir / "window.png";
    ChildProcess program({QUORVANE_BINARY, "--seed", "1", "--mode", "13", "--screenshot", png, Sample}, x.env);
    ASSERT_TRUE(program.Started());
    const std::string window = x.Find("Quorvane SSE3 - torus_knot.3ds");
    ASSERT_FALSE(window.empty()) << "no window with the file's name";
    Pause(700);
    EXPECT_EQ(RunProcess({"xdotool", "getwindowname", window}, 10, x.env).output, "Quorvane SSE3 - torus_knot.3ds\n");
    const std::string icon = RunProcess({"xprop", "-id", window, "-len", "8", "_NET_WM_ICON"}, 10, x.env).output;
    EXPECT_NE(icon.find("Icon (256 x 256)"), std::string::npos) << icon.substr(0, 80);

    const Frame frame = MeasureFrame(x, window);
    ExpectOnScreen(frame, 1280, 800);
    const int cw = frame.width, ch = frame.height;

    EXPECT_EQ(x.Xdotool({"mousemove", "--window", window, "300", "300", "mousedown", "1"}), 0);
    Pause(200);
    EXPECT_EQ(x.Xdotool({"mousemove", "--window", window, "380", "340"}), 0);
    Pause(200);
    EXPECT_EQ(x.Xdotool({"mouseup", "1"}), 0);
    Pause(500);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(30), 0);
    std::vector<uint32_t> shown, headless;
    int w = 0, h = 0, hw = 0, hh = 0;
    ASSERT_TRUE(ReadPng(png, shown, w, h));
    EXPECT_EQ(w, cw);
    EXPECT_EQ(h, ch);

    const std::string events = WriteFile(dir / "drag.events", std::string("down 300 300\nmove 380 340\nup 380 340\nframes 2\n"));
    ProcessResult r = RunProcess({QUORVANE_BINARY, "--headless", "--messages", "--seed", "1", "--mode", "13", "--screen",
                                  std::to_string(w) + "x" + std::to_string(h - 30), "--events", events, "--screenshot",
                                  dir / "headless.png", Sample});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_TRUE(ReadPng(dir / "headless.png", headless, hw, hh));
    ASSERT_EQ(hw, w);
    ASSERT_EQ(hh, h);
    size_t differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != headless[i];
    EXPECT_EQ(differ, 0u) << "the drag left the object turned as the same drag headless does";
}

// A 3840 x 2160 screen gets the panel and its texts twice as large without
// being asked, in a window that still fits, and a click at the scaled
// button presses it.
TEST(WindowEndToEnd, AFourKScreenOpensAtTwiceTheSizeAndTheWindowFits) {
    if (std::string why = WindowMissing({"Xvfb", "xdotool", "xprop", "xwininfo", "openbox"}); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    VirtualDisplay x;
    ASSERT_TRUE(x.Start("3840x2160x24"));
    ASSERT_TRUE(x.StartWindowManager());
    const std::string png = dir / "window.png";
    ChildProcess program({QUORVANE_BINARY, "--seed", "1", "--mode", "13", "--screenshot", png, Sample}, x.env);
    ASSERT_TRUE(program.Started());
    const std::string window = x.Find("Quorvane SSE3 - torus_knot.3ds");
    ASSERT_FALSE(window.empty()) << "the window did not appear";
    Pause(700);
    const Frame frame = MeasureFrame(x, window);
    ExpectOnScreen(frame, 3840, 2160);
    EXPECT_GT(frame.width, 3000) << "the window takes the screen";

    // "rotary", whose frame is (2, 2)-(85, 20) in panel pixels.
    const int panelLeft = (frame.width & ~1) - 800;
    EXPECT_EQ(x.Xdotool({"mousemove", "--window", window, std::to_string(panelLeft + 2 * 43), std::to_string(2 * 11),
                         "click", "1"}),
              0);
    Pause(500);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(30), 0);
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(png, shown, w, h));
    ASSERT_EQ(w, frame.width);
    ASSERT_EQ(h, frame.height);
    Panel pressed;
    pressed.button(BtnRotary).current = RotaryX;
    pressed.button(BtnDrawModel).current = 13;
    const std::vector<uint32_t> want = ExpectedPanel(pressed);
    size_t differ = 0;
    for (int r = 0; r < 2 * PanelHeight; ++r)
        for (int c = 0; c < 2 * PanelWidth; ++c)
            differ += shown[static_cast<size_t>(r) * w + panelLeft + c] != want[static_cast<size_t>(r / 2) * PanelWidth + c / 2];
    EXPECT_EQ(differ, 0u) << "the panel twice as large, with \"rotary\" on x";
}
