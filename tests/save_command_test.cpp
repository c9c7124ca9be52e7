/*
 * Presses F8 in an app fixture, or in a started copy of the program, and checks the object.asc and
 * object.3ds this leaves in the current directory. An object has to be drawn before the key, since
 * the expected positions come from the screen vertices of the last pass. Two tests compare bytes,
 * messages and directory entries; the others load the files back and compare counts or geometry.
 * The in-process tests share the process-wide current directory, which InFolder switches and
 * restores.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/asc.h"
#include "formats/threeds.h"
#include "mesh/derived.h"
#include "app/frame.h"
#include "app/shaping.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"
#include "platform/platform.h"
#include "tests/support/app_fixture.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t KeyF8 = 0x77;

std::vector<uint8_t> Slurp(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A failed read is reported with its path but does not stop the test, which goes on with
    // whatever the buffer holds.
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
    return bytes;
}

const std::string Pyramid = std::string(QUORVANE_SOURCE_DIR) + "/samples/pyramid.asc";

// The current directory for one test, left again at its end.
struct InFolder {
    // Initialised before the constructor body runs, so it holds the directory from before the
    // switch.
    fs::path previous = fs::current_path();
    fs::path path;
    explicit InFolder(const std::string& name) : path(TempPath(name)) {
        // Clears what an interrupted run may have left, so that Entries lists only what this test
        // makes.
        fs::remove_all(path);
        fs::create_directories(path);
        fs::current_path(path);
    }
    ~InFolder() {
        // Step out first, so the process never stands in a folder that is gone. This also runs
        // when an ASSERT leaves the test early.
        fs::current_path(previous);
        fs::remove_all(path);
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to compare with a
        // literal list. Subfolders are listed but not entered.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The pyramid reloaded by "cur object" "file" from its kept text, then
// drawn turned, as the frame loop does before any command.
void ShowPyramid(AppFixture& f) {
    ObjectFile& kept = f->scene.object;
    kept.ObjectFileBuffer = Slurp(Pyramid);
    // Size and kind are derived from the buffer, so all three must be set together and before the
    // clicks that load it.
    kept.ObjectFileSize = static_cast<uint32_t>(kept.ObjectFileBuffer.size());
    kept.ObjectFileKind = DetectObjectKind(kept.ObjectFileBuffer);
    // One option per click: the five built objects tried in EveryBuiltObjectLoadsBackAsShown come
    // first, and the sixth is the file.
    f.Click(BtnCurrentObject, 6);
    ASSERT_EQ(f->scene.mesh.VertexCount, 5);
    ASSERT_EQ(f->scene.mesh.FaceCount, 6);
    // With the view turned, the shown positions differ from the stored ones, so a save of the
    // unturned mesh would not pass.
    f->view.AngleX = 20;
    f->view.AngleY = 40;
    WorkerPool pool;
    DrawFrame(*f, pool);
}

}  // namespace

TEST(SaveCommand, F8WritesTheObjectAsShownInBothFormats) {
    AppFixture f({}, 800, 600);
    ShowPyramid(f);
    const Mesh& mesh = f->scene.mesh;
    // These spans only view the app's buffers. The expected text and image are made from them
    // before F8, so nothing the key does can alter the expectation.
    const std::span<const Vec3> shown(f->view.frame.ScreenVertices.data(), mesh.VertexCount);
    const std::span<const Face> faces(mesh.FaceArray.data(), mesh.FaceCount);
    std::string text;
    ASSERT_TRUE(AscText(shown, faces, text));
    std::vector<uint8_t> image;
    ThreeDsImage(shown, faces, image);

    InFolder folder("save");
    // An older object.asc is replaced.
    std::ofstream("object.asc") << "older";
    testing::internal::CaptureStderr();
    f.Key(KeyF8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvane: wrote object.asc and object.3ds\n");
    EXPECT_EQ(f->strip.text, "wrote object.asc and object.3ds");
    // The exact list also shows that no temporary file stays behind.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"object.3ds", "object.asc"}));
    EXPECT_EQ(Slurp("object.asc"), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(Slurp("object.3ds"), image);
}

// A folder under each file's name blocks the save. The two files are tried independently: failing
// on object.asc does not keep object.3ds from being tried, and each gets its own pair of messages.
TEST(SaveCommand, EachFileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    AppFixture f({}, 800, 600);
    ShowPyramid(f);
    InFolder folder("save_blocked");
    fs::create_directory("object.asc");
    fs::create_directory("object.3ds");
    std::ofstream("object.asc/note") << "kept";
    testing::internal::CaptureStderr();
    f.Key(KeyF8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quorvane: object.asc: a directory is in the way\nquorvane: Could not save object.asc.\n"
              "quorvane: object.3ds: a directory is in the way\nquorvane: Could not save object.3ds.\n");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"object.3ds", "object.asc"}));
    EXPECT_EQ(Slurp("object.asc/note"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_TRUE(fs::is_empty("object.3ds"));

    // Only the text in the way: the binary file is still written.
    fs::remove("object.3ds");
    testing::internal::CaptureStderr();
    f.Key(KeyF8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quorvane: object.asc: a directory is in the way\nquorvane: Could not save object.asc.\n"
              "quorvane: wrote object.3ds\n");
    EXPECT_TRUE(fs::is_regular_file("object.3ds"));
}

// Every object the program builds, shown turned, saved with F8 and loaded
// again: the same counts and triangles in the same order, at the shown
// positions.
TEST(SaveCommand, EveryBuiltObjectLoadsBackAsShown) {
    AppFixture f({}, 800, 600);
    InFolder folder("save_built");
    WorkerPool pool;
    // Drawn turned by the frame loop's own pass, saved, and read from both files.
    auto expectSavedAsShown = [&] {
        f->view.AngleX = 30;
        f->view.AngleZ = 100;
        DrawPass(*f, pool);
        const Mesh& mesh = f->scene.mesh;
        // An empty mesh would make the comparisons below pass without testing anything.
        ASSERT_GT(mesh.FaceCount, 0);
        std::vector<Vec3> expected(f->view.frame.ScreenVertices.begin(),
                                   f->view.frame.ScreenVertices.begin() + VertexRecords(mesh.VertexCount));
        // Normalising works in place, hence the copy: the frame's own vertices must stay as shown
        // for the save that follows.
        NormaliseVertices(expected.data(), mesh.VertexCount);
        f.Key(KeyF8);
        for (const char* saved : {"object.asc", "object.3ds"}) {
            SCOPED_TRACE(saved);
            ObjectFile file;
            file.ObjectFileBuffer = Slurp(saved);
            file.ObjectFileSize = static_cast<uint32_t>(file.ObjectFileBuffer.size());
            file.ObjectFileKind = DetectObjectKind(file.ObjectFileBuffer);
            Mesh back;
            ASSERT_EQ(LoadObject(file, back), LoadStatus::Ok);
            RebuildDerived(back, TexMapping::PlanarXY);
            ASSERT_EQ(back.VertexCount, mesh.VertexCount);
            ASSERT_EQ(back.FaceCount, mesh.FaceCount);
            // A byte comparison, so the order of triangles and of the corners within each counts.
            // The counts asserted just above keep it inside both arrays.
            EXPECT_EQ(0, std::memcmp(back.FaceArray.data(), mesh.FaceArray.data(), sizeof(Face) * mesh.FaceCount));
            float worst = 0;
            for (size_t i = 0; i < mesh.VertexCount; ++i) {
                const Vec3 &b = back.VertexArray[i], &e = expected[i];
                // Keeps the largest difference on any axis over all vertices, so one check covers
                // the whole object.
                worst = std::max({worst, std::fabs(b.x - e.x), std::fabs(b.y - e.y), std::fabs(b.z - e.z)});
            }
            EXPECT_LE(worst, 1e-6f);
        }
    };
    // The order of the rows matters, as each click starts from the state the row before left: the
    // tetrahedron is reached by the second click on the same button that gave the heart.
    const struct {
        const char* name;
        ButtonId button;  // pressed once, from the option before
    } objects[] = {{"heart", BtnCurrentObject},      {"tetrahedron", BtnCurrentObject},
                   {"revolution", BtnCurrentObject}, {"pipe", BtnCurrentObject},
                   {"pipe and revolution", BtnCurrentObject}, {"teapot", BtnBezierSurface},
                   {"teacup", BtnBezierSurface},     {"teaspoon", BtnBezierSurface}};
    for (const auto& o : objects) {
        SCOPED_TRACE(o.name);
        f.Click(o.button);
        expectSavedAsShown();
    }
    // The long pipe: edited for one pass, then built along the path shown.
    SCOPED_TRACE("long pipe");
    f.Click(BtnLongPipe);
    DrawPass(*f, pool);
    f.Click(BtnLongPipe);
    // Makes sure the second click reached the built state before its result is saved and compared.
    ASSERT_EQ(f->panel.option(BtnLongPipe), 2);
    expectSavedAsShown();
}

// The whole program: an .asc object at start-up, F8 in its current
// directory, and both files loading again at the next start.
TEST(SaveCommand, SavedFilesLoadAtTheNextStart) {
    const std::string folder = TempPath("save_program");
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The two frames ahead of the key give the save a drawn object. The stream closes at the end
    // of the statement, so the child finds the script complete.
    std::ofstream(folder + "/events") << "frames 2\nkey F8\nframes 1\nquit\n";
    // The shell receives the folder as $0, the program as $1 and the pyramid as $2, so no path
    // needs quoting inside the command. Only the child changes directory, and exec makes the
    // returned status the program's own.
    ProcessResult run = RunProcess({"/bin/sh", "-c",
                                    "cd \"$0\" && exec \"$1\" --headless --screen 800x600 --events events \"$2\"", folder,
                                    QUORVANE_BINARY, Pyramid});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "quorvane: wrote object.asc and object.3ds\n");
    for (const char* saved : {"/object.asc", "/object.3ds"}) {
        ProcessResult info = RunProcess({QUORVANE_BINARY, "--info", folder + saved});
        EXPECT_EQ(info.status, 0) << saved << info.errors;
        // The edge count fits a closed surface: 6 triangles have 18 sides, and each edge is shared
        // by two, giving 9.
        EXPECT_EQ(info.output, "vertices 5 faces 6 edges 9\n") << saved;
    }
    // Reached even after a failed check, because this test uses EXPECT throughout.
    fs::remove_all(folder);
}
