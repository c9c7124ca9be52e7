/*
 * Drives opening, dropping and re-reading object files, screenshots and the view reset, partly
 * through an in-process application and partly by running the program itself. Strips of triangles
 * with known counts serve as input, so a vertex or face count tells which file is loaded. For
 * refusals, a snapshot of mesh, path and panel options is taken first and compared afterwards,
 * next to the exact text on standard error. Tests that need formats beyond .3ds and .asc are
 * skipped when the mesh library is not built in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/object_open.h"
#include "app/snapshot.h"
#include "formats/exchange.h"
#include "formats/library.h"
#include "tests/support/app_fixture.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"
#include "tests/support/shared_models.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The closing line of a refusal, printed after the line that names the path and the reason.
const char* const Refused = "quorvane: Not an 3d object file or read error.\n";

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_LIBRARY() \
    if (!LibraryAvailable()) GTEST_SKIP() << "built without the mesh library"

// A strip of n triangles over n + 2 vertices, written by the extension.
std::string WriteStrip(const std::string& path, int triangles) {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    // The vertices zigzag between y = 0 and y = 1 while z climbs, so no two coincide: i = 5 gives
    // (2, 1, 1.25), with i / 2 an integer division.
    for (int i = 0; i < triangles + 2; ++i) vertices.push_back({static_cast<float>(i / 2), static_cast<float>(i % 2), 0.25f * i});
    for (int i = 0; i < triangles; ++i)
        faces.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
    std::string reason;
    EXPECT_TRUE(WriteExchangeFile(path, vertices, faces, reason)) << path << ": " << reason;
    return path;
}

// Holds copies, so later changes to the application cannot alter what was recorded.
struct Snapshot {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    std::string path;
    uint8_t object, bezier;
};

Snapshot Take(const AppState& app) {
    const Mesh& m = app.scene.mesh;
    // Only the counted part of each array is taken; entries past VertexCount or FaceCount are not
    // part of the object.
    return {std::vector<Vec3>(m.VertexArray.begin(), m.VertexArray.begin() + m.VertexCount),
            std::vector<Face>(m.FaceArray.begin(), m.FaceArray.begin() + m.FaceCount), app.scene.object.objectPath,
            app.panel.option(BtnCurrentObject), app.panel.option(BtnBezierSurface)};
}

// Takes a second snapshot and compares vertices and faces byte by byte, so even a rebuild with
// slightly different rounding would show. The what text tells which case failed.
void ExpectUnchanged(const Snapshot& before, const AppState& app, const std::string& what) {
    const Snapshot now = Take(app);
    EXPECT_EQ(now.vertices.size(), before.vertices.size()) << what;
    EXPECT_EQ(now.faces.size(), before.faces.size()) << what;
    EXPECT_TRUE(std::memcmp(now.vertices.data(), before.vertices.data(), sizeof(Vec3) * now.vertices.size()) == 0 &&
                std::memcmp(now.faces.data(), before.faces.data(), sizeof(Face) * now.faces.size()) == 0)
        << what;
    EXPECT_EQ(now.path, before.path) << what;
    EXPECT_EQ(now.object, before.object) << what;
    EXPECT_EQ(now.bezier, before.bezier) << what;
}

}  // namespace

TEST(OpenObject, ReplacesTheObjectFileAndShowsItsObject) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    const std::string stl = WriteStrip(dir / "strip.stl", 5), obj = WriteStrip(dir / "strip.OBJ", 9);
    // The list holds the answers to the file dialog, one for each O key. With one entry, the
    // second O at the end of the test counts as cancelled.
    AppFixture f({stl});
    // Both options start away from the values that opening must set, so the checks for CurObjFile
    // and 0 cannot pass by accident.
    f->panel.button(BtnCurrentObject).current = CurObjTetrahedron;
    f->panel.button(BtnBezierSurface).current = 2;

    testing::internal::CaptureStderr();
    f.Key('O');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvane: opened " + stl + " (7 vertices, 5 faces)\n");
    EXPECT_EQ(f->scene.mesh.VertexCount, 7);
    EXPECT_EQ(f->scene.mesh.FaceCount, 5);
    EXPECT_GT(f->scene.mesh.EdgeCount, 0u) << "derived data rebuilt";
    EXPECT_EQ(f->scene.object.objectPath, stl);
    EXPECT_EQ(f->panel.option(BtnCurrentObject), CurObjFile);
    EXPECT_EQ(f->panel.option(BtnBezierSurface), 0);

    f.Send(platform::EventType::Drop);  // an empty drop names nothing
    platform::Event drop{platform::EventType::Drop, 0, {}, 0, obj};
    WindowProcedure(*f, drop);
    EXPECT_EQ(f->scene.mesh.FaceCount, 9);
    EXPECT_EQ(f->scene.object.objectPath, obj);

    // "cur object" "file" now rebuilds from the new file, not the first one.
    f.Key(0x71, 6);
    // The counts tell the files apart: the dropped strip has 9 faces and 11 vertices, the first
    // one 5 and 7.
    EXPECT_EQ(f->panel.option(BtnCurrentObject), CurObjFile);
    EXPECT_EQ(f->scene.mesh.FaceCount, 9);
    EXPECT_EQ(f->scene.mesh.VertexCount, 11);

    f.Key('O');  // no answers left: a cancel changes nothing
    EXPECT_EQ(f->scene.object.objectPath, obj);
}

TEST(OpenObject, RefusalsSayWhyAndChangeNothing) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    // big.asc holds nothing but its header, so the refusal must come from the declared counts:
    // 16777216 is one above the limit. lines.obj is well formed but has only a line element. The
    // empty reason for junk.3ds means that just the path is checked there.
    const struct {
        std::string path;
        std::string reason;  // on standard error, after the path
    } cases[] = {
        {dir / "missing.stl", "not found"},
        {dir.path.string(), "a directory, not a file"},
        {WriteFile(dir / "empty.ply", std::string()), "empty"},
        {WriteFile(dir / "lines.obj", std::string("v 0 0 0\nv 1 0 0\nl 1 2\n")), "no triangles"},
        {WriteFile(dir / "big.asc", std::string("Tri-mesh, Vertices: 16777216 Faces: 1\n")),
         "more than 16,777,215 vertices or faces (16777216 vertices, 1 faces)"},
        {WriteFile(dir / "junk.3ds", std::string("MM junk")), ""},
    };
    AppFixture f;
    // Another object than the file is selected, so a refused open that still switched the panel to
    // the file would be noticed.
    f->panel.button(BtnCurrentObject).current = CurObjHeart;
    // Taken once for all cases, so a change left by one refusal also fails the ones after it.
    const Snapshot before = Take(*f);
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(OpenObject(*f, c.path)) << c.path;
        const std::string errors = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches only at the start, so this asks whether the output begins
        // with the path and reason.
        EXPECT_EQ(errors.rfind("quorvane: " + c.path + ": " + c.reason, 0), 0u) << errors;
        EXPECT_NE(errors.find(Refused), std::string::npos) << errors;
        ExpectUnchanged(before, *f, c.path);
    }
}

// At start-up the same refusal ends the program, the counts on stderr; a
// model past 16 bits is no refusal.
TEST(OpenObject, AtStartUpATooLargeFileEndsTheProgramWithItsCounts) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    // Here the face count alone is one over the limit while the vertex count is small, so each
    // count must be checked by itself.
    const std::string big = WriteFile(dir / "big.asc", std::string("Tri-mesh, Vertices: 20 Faces: 16777216\n"));
    ProcessResult r = RunProcess({QUORVANE_BINARY, "--info", big});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "quorvane: " + big + ": more than 16,777,215 vertices or faces (20 vertices, 16777216 faces)\n" +
                            Refused);
    // 66,000 triangles need 66,002 vertices, past the 65,535 that 16 bits can count, and --info
    // must report the full number.
    const std::string strip = WriteStrip(dir / "strip.ply", 66000);
    r = RunProcess({QUORVANE_BINARY, "--info", strip});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("66002"), std::string::npos) << r.output;
}

TEST(OpenObject, RKeyReadsTheFileAgainFromDisk) {
    TempDir dir;
    const std::string path = WriteStrip(dir / "changing.3ds", 3);
    AppFixture f;
    ASSERT_TRUE(OpenObject(*f, path));
    EXPECT_EQ(f->scene.mesh.FaceCount, 3);
    // The same path now holds 12 faces instead of 3, so a reload from bytes kept in memory would
    // still show 3.
    WriteStrip(path, 12);  // another program changes it
    f.Key('R');
    EXPECT_EQ(f->scene.mesh.FaceCount, 12);

    fs::remove(path);
    // Taken after the successful reload: the mesh with 12 faces must survive the failed one.
    const Snapshot before = Take(*f);
    testing::internal::CaptureStderr();
    f.Key('R');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvane: " + path + ": not found\n" + Refused);
    ExpectUnchanged(before, *f, "after the file went away");
}

TEST(OpenObject, OurOwnReadersKeepTheirFilesAndTheFirstBytesRule) {
    SKIP_WITHOUT_SHARED_MODELS();
    TempDir dir;
    AppFixture f;
    // A 3DS file under a name the library does not claim is still found by
    // its first two bytes.
    fs::copy_file(SharedModel("RotatingCube.3DS"), dir / "cube.model");
    // Both names lead to the same bytes, so kind and counts must agree whatever the extension is.
    for (const std::string& path : {SharedModel("RotatingCube.3DS"), dir / "cube.model"}) {
        ASSERT_TRUE(OpenObject(*f, path)) << path;
        EXPECT_EQ(f->scene.object.ObjectFileKind, ObjectKind::ThreeDS) << path;
        EXPECT_EQ(f->scene.mesh.VertexCount, 26) << path;
        EXPECT_EQ(f->scene.mesh.FaceCount, 12) << path;
    }
}

TEST(Screenshot, NamedByTheTimeAndNeverOverAnotherFile) {
    // The first attempt has no suffix and later ones append their number; month, day and time
    // fields are padded to two digits.
    EXPECT_EQ(ScreenshotName({2026, 12, 2, 9, 5, 7}, 1), "quorvane-20261202-090507.png");
    EXPECT_EQ(ScreenshotName({2026, 12, 2, 9, 5, 7}, 3), "quorvane-20261202-090507-3.png");

    TempDir dir;
    // Screenshots land in the working directory, so the test moves into its own folder and goes
    // back before the first ASSERT could end it early.
    const fs::path home = fs::current_path();
    fs::current_path(dir.path);
    AppFixture f;
    // The names of this second and the next two are taken already.
    const platform::CivilTime now = platform::LocalTime();
    std::vector<std::string> taken;
    // The clock may tick between reading the time here and pressing P, so the names of the
    // following seconds are blocked as well.
    for (int s = 0; s < 3; ++s) {
        platform::CivilTime t = now;
        t.second += s;  // a name only: a second past 59 just never matches
        taken.push_back(WriteFile(ScreenshotName(t, 1), std::string("kept")));
    }
    // The panel is drawn first because the picture includes it, and a pixel of its frame is
    // checked below.
    PresentPanel(*f);
    testing::internal::CaptureStderr();
    f.Key('P');
    const std::string errors = testing::internal::GetCapturedStderr();
    fs::current_path(home);

    std::smatch m;
    // The number suffix is optional in the pattern, because a slow run may reach a second whose
    // plain name is still free.
    ASSERT_TRUE(std::regex_match(errors, m, std::regex("quorvane: screenshot written to (.*/quorvane-[0-9]{8}-[0-9]{6}(-[0-9]+)?\\.png)\n")))
        << errors;
    const std::string written = m[1];
    EXPECT_EQ(fs::path(written).parent_path(), dir.path);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPng(written, pixels, width, height));
    EXPECT_EQ(width, f->view.geometry.ScreenWidth);
    EXPECT_EQ(height, f->view.geometry.ScreenHeight + 30);
    // Row 5, column width - 398: the index is 5 * width plus the column.
    EXPECT_EQ(pixels[static_cast<size_t>(5) * width + width - 400 + 2], 0x0000FF00u) << "the panel's frame";
    // The taken names are relative, so they are joined to the test folder now that the working
    // directory has been restored.
    for (const std::string& name : taken) {
        std::ifstream in(dir / name);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "kept") << name;
    }
}

// The events interface: drop, O and R as a script drives them.
TEST(OpenObject, ThroughTheEventsOfTheProgram) {
    TempDir dir;
    const std::string first = WriteStrip(dir / "first with blanks.3ds", 4);
    const std::string second = WriteStrip(dir / "second.asc", 6);
    // The first path contains blanks and is followed by two more, so the event reader must keep
    // the inner ones and drop the trailing ones. An info after each step prints the counts, which
    // shows that the failed drop leaves the second file in place and that R then reads that file
    // again.
    const std::string events = WriteFile(dir / "events.txt", "drop " + first + "  \ninfo\nkey O\ninfo\ndrop " +
                                                                 dir / "nothing.obj" + "\ninfo\nkey R\ninfo\n");
    ProcessResult r = RunProcess({QUORVANE_BINARY, "--headless", "--events", events, "--answer", second,
                                  std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds"});
    // A refused drop while running does not end the program, unlike a refusal at start-up, so the
    // status stays 0.
    EXPECT_EQ(r.status, 0) << r.errors;
    // A strip of n triangles has n + 2 vertices and 2n + 1 edges: 4 faces give 6 and 9, 6 faces
    // give 8 and 13.
    EXPECT_EQ(r.output,
              "vertices 6 faces 4 edges 9\nvertices 8 faces 6 edges 13\nvertices 8 faces 6 edges 13\n"
              "vertices 8 faces 6 edges 13\n");
    EXPECT_EQ(r.errors, "quorvane: opened " + first + " (6 vertices, 4 faces)\nquorvane: opened " + second +
                            " (8 vertices, 6 faces)\nquorvane: " + (dir / "nothing.obj") + ": not found\n" + Refused +
                            "quorvane: read again: " + second + " (8 vertices, 6 faces)\n");
}

// Home puts back the start zoom, angles and unscrolled texture; a file
// opened with O or a drop starts with the start zoom and angles, while R
// keeps the view it finds.
TEST(OpenObject, HomeAndNewFilesGiveTheStartView) {
    TempDir dir;
    const std::string a = WriteStrip(dir / "a.3ds", 3), b = WriteStrip(dir / "b.3ds", 4);
    AppFixture f({a});
    const float start = f->view.ViewScale;
    const std::vector<uint32_t> texture = f->scene.maps.TextureImage;
    // Moves zoom, both angles and the drag angles off their start values, so that each check in
    // expectStart has something to detect. It runs again before every reset, because the one
    // before has put them back.
    auto turnAndZoom = [&] {
        f.Key(platform::KeyF1 + 2, 2);
        f->view.AngleY = 40;
        f->view.AngleX = 7;
        f->input.CustomAngles = {3, 5};
    };
    auto expectStart = [&](const char* what) {
        EXPECT_EQ(f->view.ViewScale, start) << what;
        EXPECT_EQ(f->view.AngleX, 0) << what;
        EXPECT_EQ(f->view.AngleY, 0) << what;
        EXPECT_EQ(f->input.CustomAngles, DragAngles{}) << what;
    };

    turnAndZoom();
    f.Send(platform::EventType::RButtonDown, 700, 500);
    f.Send(platform::EventType::MouseMove, 690, 497);
    f.Send(platform::EventType::MouseMove, 650, 480);
    f.Send(platform::EventType::RButtonUp, 650, 480);
    // Makes sure the drag really scrolled the texture; otherwise the comparison after Home would
    // prove nothing.
    ASSERT_NE(f->scene.maps.TextureImage, texture);
    f.Key(platform::KeyHome);
    expectStart("Home");
    EXPECT_EQ(f->scene.maps.TextureImage, texture) << "the texture scrolled back";

    turnAndZoom();
    f.Key('R');
    // The factors are multiplied one at a time, as two key presses do it; a single 1.44f could
    // round differently and break the exact comparison.
    EXPECT_EQ(f->view.ViewScale, start * 1.2f * 1.2f) << "R keeps the zoom";
    EXPECT_EQ(f->view.AngleY, 40);
    f.Key('O');
    ASSERT_EQ(f->scene.object.objectPath, a);
    expectStart("O");

    turnAndZoom();
    WindowProcedure(*f, platform::Event{platform::EventType::Drop, 0, {}, 0, b});
    ASSERT_EQ(f->scene.object.objectPath, b);
    expectStart("a drop");

    // A texture chosen after a scroll is the one Home leaves.
    f.Send(platform::EventType::RButtonDown, 700, 500);
    f.Send(platform::EventType::MouseMove, 680, 500);
    f.Send(platform::EventType::RButtonUp, 680, 500);
    f.Key(platform::KeyF1 + 6);
    // Recorded after the new texture is chosen, so Home must neither bring back the start-up
    // texture nor apply the earlier scroll to this one.
    const std::vector<uint32_t> xorTexture = f->scene.maps.TextureImage;
    f.Key(platform::KeyHome);
    EXPECT_EQ(f->scene.maps.TextureImage, xorTexture);
}

// The dialog offers every format the program reads first, then our own two
// alone, then everything.
TEST(OpenObject, TheDialogFiltersStartWithEveryModelFormat) {
    const std::vector<platform::FileFilter>& filters = ObjectFileFilters();
    // Stops here on a wrong count, since the entries are indexed below.
    ASSERT_EQ(filters.size(), 4u);
    const std::string all = filters[0].pattern;
    // The program's own two formats lead the list whether or not the library is built in.
    EXPECT_EQ(all.rfind("*.3ds *.asc", 0), 0u) << all;
    if (LibraryAvailable()) {
        // Each pattern is searched with a blank on both sides, so " *.ply " cannot match inside a
        // longer extension; the blank added to the list lets its last pattern match too.
        for (const char* ext : {" *.obj", " *.stl", " *.ply", " *.gltf", " *.glb", " *.fbx", " *.off"})
            EXPECT_NE((all + " ").find(std::string(ext) + " "), std::string::npos) << ext;
    }
    EXPECT_NE(std::string(filters[0].description).find(all), std::string::npos);
    EXPECT_STREQ(filters[1].description, "3ds objects (*.3ds)");
    EXPECT_STREQ(filters[2].description, "asc objects (*.asc)");
    EXPECT_STREQ(filters[3].description, "All files (*.*)");
    EXPECT_STREQ(filters[3].pattern, "*.*");
}
