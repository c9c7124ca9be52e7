// The message strip beside the mode name: every action that reads or writes
// a file says what it did there (and on standard error) for a few seconds;
// headless pictures leave it out unless --messages asks for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/font.h"
#include "app/messages.h"
#include "formats/threeds.h"
#include "tests/support/app_fixture.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string Knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";

// The strip as it must look: the text in the panel's font, white on black,
// from its left column to the view's right edge, rows 10 to 25.
std::vector<uint32_t> StripOf(const std::string& text, int width) {
    std::vector<uint32_t> image(static_cast<size_t>(width) * 16, 0);
    DrawLabel(text.c_str(), 0, 0, image.data(), width);
    return image;
}

std::vector<uint32_t> Crop(const uint32_t* pixels, int pitch, int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int r = y; r < y + h; ++r)
        out.insert(out.end(), pixels + static_cast<long>(r) * pitch + x, pixels + static_cast<long>(r) * pitch + x + w);
    return out;
}

std::vector<uint32_t> ClientStrip(AppFixture& f) {
    int w = 0, h = 0;
    const uint32_t* client = platform::ClientImage(w, h);
    const int left = MessageStripLeft(*f);
    return Crop(client, w, left, 10, f->view.geometry.ViewWidth - left, 16);
}

struct CurrentFolder {
    fs::path previous = fs::current_path();
    explicit CurrentFolder(const fs::path& to) { fs::current_path(to); }
    ~CurrentFolder() { fs::current_path(previous); }
};

}  // namespace

TEST(MessageStrip, EveryFileActionSaysWhatItDid) {
    TempDir dir;
    const std::vector<Vec3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::string chosen = dir / "square.3ds";
    ASSERT_TRUE(Write3ds(chosen, square, std::vector<Face>{{0, 1, 2}, {0, 2, 3}}));
    const std::string texture = WriteFile(dir / "t.raw", std::string(512 * 512 * 3, 'x'));
    const std::string shortTexture = WriteFile(dir / "s.raw", std::string(10, 'x'));
    AppFixture f({chosen, texture, shortTexture});
    CurrentFolder here(dir.path);
    const std::string folder = fs::current_path().string();
    const std::string opened = "opened " + chosen + " (4 vertices, 2 faces)";
    const std::string missing = dir / "missing.obj";
    const std::string shortWhy = shortTexture + ": too short (10 bytes, less than 786432)";
    struct Step {
        const char* what;
        platform::Event event;
        std::string strip;  // the strip's text starts with this
        std::string box;    // the box's text, when one is shown
    } steps[] = {
        {"O", {platform::EventType::KeyDown, 'O'}, opened, ""},
        {"drop", {platform::EventType::Drop, 0, {}, 0, missing}, missing + ": not found",
         "Not an 3d object file or read error.\n" + missing + ": not found"},
        {"R", {platform::EventType::KeyDown, 'R'}, "read again: " + chosen + " (4 vertices, 2 faces)", ""},
        {"S", {platform::EventType::KeyDown, 'S'},
         "wrote object.obj, object.stl, object.ply, object.gltf in " + folder, ""},
        {"P", {platform::EventType::KeyDown, 'P'}, "screenshot written to " + folder + "/quorvane-", ""},
        {"X", {platform::EventType::KeyDown, 'X'}, "texture read from " + texture, ""},
        {"X refused", {platform::EventType::KeyDown, 'X'}, shortWhy,
         "Not an RAW 512X512 file or read error.\n" + shortWhy},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        f->strip.text.clear();
        const std::string boxBefore = platform::LastMessage();
        testing::internal::CaptureStderr();
        WindowProcedure(*f, s.event);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f->strip.text.rfind(s.strip, 0), 0u) << f->strip.text;
        // Standard error has the same words.
        EXPECT_NE(errors.find("quorvane: " + f->strip.text + "\n"), std::string::npos) << errors;
        EXPECT_EQ(platform::LastMessage(), s.box.empty() ? boxBefore : s.box);
    }
}

TEST(MessageStrip, ShownBesideTheModeNameForAFewSecondsAfterTheHint) {
    AppFixture f;
    f->strip.shown = true;
    const int width = f->view.geometry.ViewWidth - MessageStripLeft(*f);
    ASSERT_GT(width, 400);
    f->strip.now = 100;
    DrawMessageStrip(*f);
    EXPECT_TRUE(ClientStrip(f) == StripOf("? for keys", width)) << "the hint before the first key";

    Say(*f, "wrote object.asc and object.3ds");
    DrawMessageStrip(*f);
    EXPECT_TRUE(ClientStrip(f) == StripOf("wrote object.asc and object.3ds", width));
    // A new mode name clears the strip; it comes back at once.
    f.Key(platform::KeySpace);
    DrawMessageStrip(*f);
    EXPECT_TRUE(ClientStrip(f) == StripOf("wrote object.asc and object.3ds", width));

    // The key ended the hint, so when the message goes nothing is left.
    f->strip.now = 100 + MessageSeconds - 0.01;
    DrawMessageStrip(*f);
    EXPECT_TRUE(ClientStrip(f) == StripOf("wrote object.asc and object.3ds", width));
    f->strip.now = 100 + MessageSeconds;
    DrawMessageStrip(*f);
    EXPECT_TRUE(ClientStrip(f) == StripOf("", width));

    // A text longer than the strip is cut at its edge.
    Say(*f, std::string(500, 'w'));
    DrawMessageStrip(*f);
    EXPECT_TRUE(ClientStrip(f) == StripOf(std::string(static_cast<size_t>(width / 8), 'w'), width));
}

// Headless pictures, at the end and from a shot, have the strip only with
// --messages; without it they are as they always were.
TEST(MessageStrip, HeadlessPicturesShowItOnlyWithMessages) {
    TempDir dir;
    WriteFile(dir / "events", std::string("key F8\nframes 2\nshot mid.png\nframes 1\n"));
    for (bool messages : {false, true}) {
        SCOPED_TRACE(messages);
        std::vector<std::string> args = {"sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path.string(), QUORVANE_BINARY,
                                         "--headless", "--screen", "1280x800", "--mode", "13", "--events", "events",
                                         "--screenshot", "end.png", Knot};
        if (messages) args.push_back("--messages");
        ProcessResult r = RunProcess(args);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "quorvane: wrote object.asc and object.3ds\n");
        const int left = 10 + 8 * 36 + 16, width = 880 - left;
        for (const char* name : {"mid.png", "end.png"}) {
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            ASSERT_TRUE(ReadPng(dir / name, pixels, w, h)) << name;
            EXPECT_TRUE(Crop(pixels.data(), w, left, 10, width, 16) ==
                        StripOf(messages ? "wrote object.asc and object.3ds" : "", width))
                << name;
        }
    }
}
