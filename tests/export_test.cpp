/*
 * Checks two ways to write the object to a file: the --export option, by running the built program
 * as a separate process and looking at its status, messages and files, and the S key, by pressing
 * it on an AppFixture inside this process. Files and meshes are both turned into flat lists of
 * corner positions, so that formats with and without shared vertices can be compared bit for bit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/export.h"
#include "formats/exchange.h"
#include "formats/library.h"
#include "formats/object.h"
#include "tests/support/app_fixture.h"
#include "tests/support/process.h"
#include "tests/support/shared_models.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

#define SKIP_WITHOUT_LIBRARY() \
    if (!LibraryAvailable()) GTEST_SKIP() << "built without the mesh library"

ProcessResult Program(const std::vector<std::string>& args) {
    std::vector<std::string> all = {QUORVANE_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess(all);
}

// The triangles of a file read back, as corner positions in order.
std::vector<Vec3> Corners(const std::string& path) {
    TriangleSet set;
    std::string reason;
    EXPECT_TRUE(ImportWithLibrary(path, set, reason)) << path << ": " << reason;
    std::vector<Vec3> corners;
    for (const auto& t : set.triangles)
        for (uint32_t i : t) corners.push_back(set.vertices[i]);
    return corners;
}

// Takes a, b, c in that order, face by face, as the overload for files does with its triangles;
// another order would make equal meshes differ.
std::vector<Vec3> Corners(const Mesh& mesh) {
    std::vector<Vec3> corners;
    for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face& face = mesh.FaceArray[f];
        for (uint32_t i : {face.a, face.b, face.c}) corners.push_back(mesh.VertexArray[i]);
    }
    return corners;
}

// The sizes are compared first, as memcmp reads a.size() elements from both lists. Comparing bits
// makes even 0 turned into -0 a difference.
bool Same(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(Vec3) * a.size()) == 0;
}

}  // namespace

// A conversion keeps the file's own coordinates, bit for bit.
TEST(ExportOption, ConvertsByTheExtension) {
    SKIP_WITHOUT_LIBRARY();
    SKIP_WITHOUT_SHARED_MODELS();
    TempDir dir;
    ObjectFile file;
    std::string reason;
    ASSERT_EQ(ReadObjectFile(SharedModel("test1.3ds"), file, reason), LoadStatus::Ok) << reason;
    Mesh mesh;
    ASSERT_EQ(LoadObject(file, mesh), LoadStatus::Ok);
    const std::vector<Vec3> want = Corners(mesh);
    for (const char* name : {"out.obj", "out.STL", "out.ply", "out.gltf", "out.glb"}) {
        ProcessResult r = Program({"--export", dir / name, SharedModel("test1.3ds")});
        ASSERT_EQ(r.status, 0) << name << ": " << r.errors;
        EXPECT_EQ(r.errors, "") << name;
        EXPECT_TRUE(Same(Corners(dir / name), want)) << name;
    }
    // And a library file to another, read back through --info: the indexed
    // formats keep even the twins at texture seams apart.
    ASSERT_EQ(Program({"--export", dir / "again.ply", dir / "out.gltf"}).status, 0);
    // The chain is test1.3ds to out.gltf to again.ply, so the loop above must have run. Comparing
    // whole outputs works as long as --info prints nothing that depends on the path.
    EXPECT_EQ(Program({"--info", dir / "again.ply"}).output, Program({"--info", SharedModel("test1.3ds")}).output);
    // Our own two formats by their own writers, read back by our readers.
    for (const char* name : {"again.3ds", "again.asc"}) {
        ASSERT_EQ(Program({"--export", dir / name, dir / "out.glb"}).status, 0) << name;
        EXPECT_EQ(Program({"--info", dir / name}).output, Program({"--info", SharedModel("test1.3ds")}).output) << name;
    }
}

TEST(ExportOption, BuildsWithEventsThenWrites) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    // F2 moves "cur object" from the file to the heart.
    const std::string events = WriteFile(dir / "heart.events", std::string("key F2\ninfo\n"));
    // The program is given the knot, but the heart must come out: its counts in the output and 3 x
    // 108 = 324 corners in the file show that the export takes the object as the events leave it.
    ProcessResult r = Program({"--events", events, "--export", dir / "heart.stl",
                           std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.output.rfind("vertices 76 faces 108 ", 0), 0u) << r.output;
    EXPECT_EQ(Corners(dir / "heart.stl").size(), 3u * 108);
}

// Without an object file the script starts from no object at all: what it
// builds is written, and a script that builds nothing writes nothing and
// fails with the reason.
TEST(ExportOption, EventsWithoutAnObjectFileRunOnTheStartUpObject) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    const std::string heart = WriteFile(dir / "heart.events", std::string("key F2\ninfo\n"));
    ProcessResult r = Program({"--export", dir / "heart.stl", "--events", heart});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output.rfind("vertices 76 faces 108 ", 0), 0u) << r.output;
    EXPECT_EQ(Corners(dir / "heart.stl").size(), 3u * 108);

    const std::string idle = WriteFile(dir / "idle.events", std::string("frames 2\n"));
    // This script builds nothing. That is a failure of the run, status 1, and not of the command
    // line, which gives status 2 in the refusals below, and no empty file may be left behind.
    r = Program({"--export", dir / "none.stl", "--events", idle});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "quorvane: " + dir / "none.stl" +
                            " not written: the script left no object (press F2 for a built one)\n");
    EXPECT_FALSE(fs::exists(dir / "none.stl"));
}

TEST(ExportOption, RefusalsSayWhy) {
    TempDir dir;
    const std::string knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    const struct {
        std::vector<std::string> args;
        // 2 stands for a command line that cannot be carried out and comes with a pointer to
        // --help; 1 stands for a failure with a file or folder, and the message names the path.
        int status;
        std::string errors;
    } cases[] = {
        {{"--export", dir / "out.3mf", knot}, 2,
         "quorvane: --export writes .obj, .stl, .ply, .gltf, .glb, .3ds, .asc: the name must end in one of them\n"
         "Try 'quorvane --help'.\n"},
        {{"--export", dir / "out.obj"}, 2,
         "quorvane: --export needs an object file, or --events that build one\nTry 'quorvane --help'.\n"},
        {{"--export", dir / "out.obj", "--screenshot", dir / "s.png", knot}, 2,
         "quorvane: --export draws nothing without --events, so there is no --screenshot to write\n"
         "Try 'quorvane --help'.\n"},
        {{"--export", dir / "no/such/folder/out.obj", knot}, 1,
         "quorvane: " + (dir / "no/such/folder/out.obj") + ": no file can be made in its folder (No such file or directory)\n"},
        {{"--export", dir / "out.obj", dir / "missing.3ds"}, 1,
         "quorvane: " + (dir / "missing.3ds") + ": not found\nquorvane: Not an 3d object file or read error.\n"},
    };
    for (const auto& c : cases) {
        ProcessResult r = Program(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.errors, c.errors) << c.args[1];
    }
    EXPECT_TRUE(fs::is_empty(dir.path)) << "nothing written, no temporary file left";
}

// The S key writes the four files in the current directory; one that
// cannot be written says so and the others are still written.
TEST(ExportKey, WritesTheFourFilesBesideSaveObj) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    const fs::path home = fs::current_path();
    // The current directory belongs to the whole process, so the test moves to its own and goes
    // back below. Until then it uses EXPECT and not ASSERT, which would return early and leave
    // later tests in the wrong place.
    fs::current_path(dir.path);
    AppFixture f;
    const std::vector<Vec3> want = Corners(f->scene.mesh);
    testing::internal::CaptureStderr();
    f.Key('S');
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "quorvane: wrote object.obj, object.stl, object.ply, object.gltf in " + dir.path.string() + "\n");
    for (const char* name : {"object.obj", "object.stl", "object.ply", "object.gltf"})
        EXPECT_TRUE(Same(Corners(dir / name), want)) << name;

    fs::remove(dir / "object.stl");
    fs::create_directory(dir / "object.stl");
    // With a file inside, the directory cannot be removed as an empty one could, and the file is
    // looked for again below: a failed save must not clear its own way.
    WriteFile(dir / "object.stl/inside", std::string("kept"));
    testing::internal::CaptureStderr();
    f.Key('S');
    errors = testing::internal::GetCapturedStderr();
    fs::current_path(home);
    // The reason comes first, then the file that failed, then the list of those written, which now
    // leaves out object.stl.
    EXPECT_EQ(errors, "quorvane: object.stl: a directory is in the way\nquorvane: Could not save object.stl.\n"
                      "quorvane: wrote object.obj, object.ply, object.gltf in " +
                          dir.path.string() + "\n");
    EXPECT_TRUE(fs::is_directory(dir / "object.stl"));
    EXPECT_TRUE(fs::exists(dir / "object.stl/inside"));
    size_t files = 0;
    // The iterator does not enter subdirectories, so neither the directory object.stl nor the file
    // in it counts: object.obj, object.ply and object.gltf make 3.
    for (const auto& entry : fs::directory_iterator(dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 3u) << "no temporary file left";
}

TEST(ExportOption, VersionSaysWhichMeshFormatsThisBuildReads) {
    ProcessResult r = Program({"--version"});
    // The note is made in this process and compared with the program's, so test and program must
    // be built with the same library setting.
    EXPECT_EQ(r.output, "quorvane 0.1\n" + LibraryFormatsNote() + "\n");
    if (LibraryAvailable()) {
        EXPECT_NE(r.output.find(" .stl "), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(".3ds"), std::string::npos) << "our own reader keeps those";
    }
}
