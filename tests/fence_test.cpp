#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/object_open.h"
#include "formats/library.h"
#include "platform/platform.h"
#include "tests/support/app_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_refusal.h"

namespace {

#define SKIP_WITHOUT_LIBRARY() \
    if (!LibraryAvailable()) GTEST_SKIP() << "built without the mesh library"

std::string Glb(uint32_t jsonLength) {
    std::string json = "{\"asset\":{\"version\":\"2.0\"}}";
    json.resize(600, ' ');
    std::string out = "glTF";
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(2);
    u32(static_cast<uint32_t>(12 + 8 + json.size()));
    u32(jsonLength);
    u32(0x4E4F534A);  // JSON
    return out + json;
}

const char* const PlyHead = "ply\nformat ascii 1.0\n";
// The word in a comment gets it past our check for a header that never
// ends, to the library, which then walks the header forever.
const char* const PlySpins = "ply\nformat ascii 1.0\ncomment end_header\n";
const char* const TriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A crash through the sanitizers ends in their report and status instead
// of the signal; their shadow memory leaves no room for an address-space
// limit, so a huge allocation is theirs to refuse. An instrumented child
// starts and reads many times slower, so it is given longer.
#ifdef QUORVANE_SANITIZED
constexpr uint32_t ImportSeconds = 10;
#else
constexpr uint32_t ImportSeconds = 2;
#endif
const std::string TimedOut = "did not finish in " + std::to_string(ImportSeconds) + " s";
const std::string Crashed = ProgramSanitized ? "the mesh library (crashed \\(signal 11\\)|ended with status 1)"
                                             : "the mesh library crashed \\(signal 11\\)";
const std::string TooLarge = ProgramSanitized
                                 ? "the mesh library (needed more than 512 MB|" + TimedOut + "|ended with status 1)"
                                 : "the mesh library needed more than 512 MB";

}  // namespace

// Each file is dropped on a program showing its own object: a refusal names
// the file and the reason, a model whose references are left out loads
// with a note, and every one ends well within the time allowed.
TEST(FencedImport, HostileFilesEndInAReasonAndTheShownObjectStays) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.mtl").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
    std::filesystem::resize_file(WriteFile(dir / "sparse.mtl", ""), 2ull << 30);
    std::filesystem::create_directories(dir.path / "models");
    WriteFile(dir / "secret.mtl", "newmtl a\nKd 1 0 0\n");
    std::string cut = std::string(PlySpins) + "element vertex 8\nproperty float x\nproperty float y\nproperty fl";
    cut.resize(276, '\0');
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
        std::string message;  // a pattern for the line after "PATH: "
    } cases[] = {
        {"cut.ply", cut, false, Crashed},
        {"bare.ply", PlyHead, false, "the PLY header does not end \\(no end_header line\\)"},
        {"spins.ply", PlySpins, false, "the mesh library " + TimedOut},
        {"lying.ply",
         std::string(PlyHead) + "element vertex 100000000\nproperty float x\nproperty float y\nproperty float z\n"
                                "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                                "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         false, ProgramSanitized ? TooLarge : "the mesh library (needed more than 512 MB|" + TimedOut + ")"},
        {"huge.off", "OFF\n4000000000 4000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false, TooLarge},
        {"faces.x", "xof 0302txt 0064\nMesh m {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n2;\n5;0,1,2,0,1;,\n}\n", false,
         "Line 8: .+"},
        {"chunk.glb", Glb(0xFFFE0000u), false, ".+"},
        {"pipe.obj", std::string("mtllib pipe.mtl\n") + TriangleObj, true, ".*pipe.mtl left out: not a regular file"},
        {"sparse.obj", std::string("mtllib sparse.mtl\n") + TriangleObj, true,
         ".*sparse.mtl left out: too large \\(2147483648 bytes.*"},
        {"models/away.obj", std::string("mtllib ../secret.mtl\n") + TriangleObj, true,
         ".*secret.mtl left out: outside the model's folder"},
        {"pipe.gltf",
         "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"pipe.bin\",\"byteLength\":36}],"
         "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,"
         "\"count\":3,\"type\":\"VEC3\",\"max\":[1,1,0],\"min\":[0,0,0]}],\"meshes\":[{\"primitives\":[{\"attributes\":"
         "{\"POSITION\":0}}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}",
         false, ".+"},
    };
    AppFixture f;
    f->scene.importLimits = {512, ImportSeconds};
    const Mesh before = f->scene.mesh;
    for (const auto& c : cases) {
        const std::string path = WriteFile(dir / c.name, c.bytes);
        testing::internal::CaptureStderr();
        const double start = platform::MonotonicSeconds();
        const bool opened = OpenObject(*f, path);
        const double seconds = platform::MonotonicSeconds() - start;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.loads) << c.name << ": " << said;
        EXPECT_LT(seconds, ImportSeconds + 1.5) << c.name;
        const std::string line = "quorvane: " + path + ": ";
        ASSERT_EQ(said.rfind(line, 0), 0u) << c.name << ": " << said;
        const std::string first = said.substr(line.size(), said.find('\n') - line.size());
        EXPECT_TRUE(std::regex_match(first, std::regex(c.message))) << c.name << ": " << first;
        if (c.loads) {
            EXPECT_EQ(f->scene.mesh.FaceCount, 1u) << c.name;
            f->scene.mesh = before;
            continue;
        }
        EXPECT_NE(said.find("Not an 3d object file or read error."), std::string::npos) << c.name;
        ASSERT_EQ(f->scene.mesh.VertexCount, before.VertexCount) << c.name;
        ASSERT_EQ(f->scene.mesh.FaceCount, before.FaceCount) << c.name;
        EXPECT_EQ(std::memcmp(f->scene.mesh.VertexArray.data(), before.VertexArray.data(),
                              sizeof(Vec3) * before.VertexCount), 0)
            << c.name;
    }
}

namespace {

// One triangle whose index list is as given; before it, a comment.
std::string OneTriangleDae(const std::string& list, const std::string& comment = "made by hand") {
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\">\n<!-- " + comment + " -->\n<library_geometries><geometry id=\"g\"><mesh>\n"
           "<source id=\"pos\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>\n"
           "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
           "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
           "</source>\n<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>\n"
           "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + list +
           "</p></triangles>\n</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene id=\"s\">"
           "<node><instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
}

}  // namespace

// The library's COLLADA reader would spin until the timeout on an index
// list holding a byte that is neither part of a number nor a blank: such a
// file is refused at once; every list it reads is still its to read.
TEST(FencedImport, AnIndexListTheLibraryWouldSpinOnIsRefusedAtOnce) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    const struct {
        const char* what;
        std::string file;
        bool loads;
    } cases[] = {
        {"numbers", OneTriangleDae("0 1 2"), true},
        {"signs and tabs", OneTriangleDae("0\t+1 2"), true},
        {"an entity", OneTriangleDae("0 &#49; 2"), true},
        {"a comment in the list", OneTriangleDae("0 1 2 <!-- x; -->"), true},
        {"a stray list in a comment", OneTriangleDae("0 1 2", "<p>0 x</p>"), true},
        {"a letter", OneTriangleDae("0 1 x2"), false},
        {"a semicolon", OneTriangleDae("0 1 2;"), false},
        {"a byte past ASCII", OneTriangleDae("0 1 2\xA6"), false},
        {"a letter before markup", OneTriangleDae("0 1 2e><b/> 3"), false},
    };
    for (const auto& c : cases) {
        const std::string path = WriteFile(dir / "model.dae", c.file);
        TriangleSet set;
        std::string reason;
        const double start = platform::MonotonicSeconds();
        EXPECT_EQ(ImportWithLibrary(path, set, reason, {512, ImportSeconds}), c.loads) << c.what << ": " << reason;
        EXPECT_LT(platform::MonotonicSeconds() - start, ImportSeconds / 2.0) << c.what;
        if (c.loads)
            EXPECT_EQ(set.triangles.size(), 1u) << c.what;
        else
            EXPECT_EQ(reason, "an index list (<p>) holds something that is not a number") << c.what;
    }
}

// Polygons are split by our code: a quad from its inward corner, a
// concave polygon into ears inside its outline, a face naming a missing
// corner left out.
TEST(FencedImport, PolygonsBecomeTrianglesInsideTheirOutline) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    // An arrow-shaped quad folding in at its second corner, and an L of six
    // corners starting beside its inward one: a fan from the first corner
    // would leave either outline.
    const std::string obj =
        "v 2 -1 0\nv 1 0 0\nv 2 1 0\nv 0 0 0\n"
        "v 2 1 1\nv 1 1 1\nv 1 2 1\nv 0 2 1\nv 0 0 1\nv 2 0 1\n"
        "f 1 2 3 4\nf 5 6 7 8 9 10\n";
    TriangleSet set;
    std::string reason;
    ASSERT_TRUE(ImportWithLibrary(WriteFile(dir / "shapes.obj", obj), set, reason)) << reason;
    ASSERT_EQ(set.triangles.size(), 6u);
    // Every triangle's area adds up to the outline's: 1 for the arrow, 3 for the L.
    double area[2] = {0, 0};
    for (const auto& t : set.triangles) {
        const Vec3 &a = set.vertices[t[0]], &b = set.vertices[t[1]], &c = set.vertices[t[2]];
        const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        EXPECT_GT(cross, 0) << "wound as the outline";
        area[a.z > 0.5f] += cross / 2;
    }
    EXPECT_DOUBLE_EQ(area[0], 1.0);
    EXPECT_DOUBLE_EQ(area[1], 3.0);
}

// What the child sends is checked whole: a cut anywhere, an index past the
// vertices, a coordinate that is not a number, a record twice are damage;
// an unknown record is passed over.
TEST(FencedImport, TheChildsAnswerIsCheckedBeforeUse) {
    LibraryModel model;
    model.set.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    model.set.triangles = {{0, 1, 2}, {0, 2, 3}};
    model.joinable = {1, 1, 0, 0};
    model.notes = {"a.mtl left out: outside the model's folder"};
    const std::vector<uint8_t> good = EncodeLibraryModel(model);
    LibraryModel back;
    std::string reason;
    ASSERT_EQ(DecodeLibraryModel(good.data(), good.size(), back, reason), WireStatus::Ok) << reason;
    EXPECT_EQ(back.set.triangles, model.set.triangles);
    EXPECT_EQ(back.joinable, model.joinable);
    EXPECT_EQ(back.notes, model.notes);

    for (size_t cut = 0; cut < good.size(); ++cut)
        ASSERT_EQ(DecodeLibraryModel(good.data(), cut, back, reason), WireStatus::Damaged) << cut;

    LibraryModel bad = model;
    bad.set.triangles[1][2] = 4;
    EXPECT_NE(WireRefusal(bad).find("triangle 1 names vertex 4"), std::string::npos);
    bad = model;
    bad.set.vertices[3].y = std::nanf("");
    EXPECT_NE(WireRefusal(bad).find("vertex 3 is not a number"), std::string::npos);
    bad = model;
    bad.set.vertices[0].x = INFINITY;
    EXPECT_NE(WireRefusal(bad).find("vertex 0"), std::string::npos);
    bad = model;
    bad.joinable.pop_back();
    EXPECT_NE(WireRefusal(bad).find("joinable"), std::string::npos);
    bad = model;
    bad.joinable[0] = 7;
    EXPECT_NE(WireRefusal(bad).find("joinable flag 7"), std::string::npos);

    // A record of a later form before the end, then the same with the
    // vertex record given twice.
    std::vector<uint8_t> later(good.begin(), good.end() - 12);
    const uint32_t tag = 99;
    const uint64_t length = 3;
    later.insert(later.end(), reinterpret_cast<const uint8_t*>(&tag), reinterpret_cast<const uint8_t*>(&tag) + 4);
    later.insert(later.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 8);
    later.insert(later.end(), {1, 2, 3});
    later.insert(later.end(), good.end() - 12, good.end());
    EXPECT_EQ(DecodeLibraryModel(later.data(), later.size(), back, reason), WireStatus::Ok) << reason;
    std::vector<uint8_t> twice = good;
    twice.insert(twice.end() - 12, good.begin() + 8, good.end() - 12);
    EXPECT_EQ(DecodeLibraryModel(twice.data(), twice.size(), back, reason), WireStatus::Damaged);

    const std::vector<uint8_t> refusal = EncodeLibraryRefusal("Line 3: Number expected.\x01");
    EXPECT_EQ(DecodeLibraryModel(refusal.data(), refusal.size(), back, reason), WireStatus::Refused);
    EXPECT_EQ(reason, "Line 3: Number expected.?");
}

// In the background a file's outcome arrives on a later pass; a long one
// shows its name and seconds in the strip after half a second.
TEST(FencedImport, InTheBackgroundTheOutcomeComesLaterAndALongOneShowsItsProgress) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    AppFixture f;
    f->importInBackground = true;
    const Mesh before = f->scene.mesh;
    const std::string hang = WriteFile(dir / "hang.ply", PlySpins);
    ASSERT_TRUE(OpenObject(*f, hang));
    EXPECT_TRUE(ImportRunning(*f));
    const std::string idle = f->strip.text;
    AdvanceImport(*f);
    EXPECT_EQ(f->strip.text, idle) << "shown before half a second";
    platform::SleepMilliseconds(600);
    AdvanceImport(*f);
    EXPECT_EQ(f->strip.text, "reading hang.ply 0 s");
    testing::internal::CaptureStderr();
    CancelImport(*f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvane: " + hang + ": reading cancelled\n");
    EXPECT_EQ(f->strip.text, hang + ": reading cancelled");
    EXPECT_FALSE(ImportRunning(*f));
    EXPECT_EQ(f->scene.mesh.FaceCount, before.FaceCount);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(OpenObject(*f, WriteFile(dir / "one.obj", TriangleObj)));
    for (int i = 0; i < 500 && ImportRunning(*f); ++i) {
        EXPECT_EQ(f->scene.mesh.FaceCount, before.FaceCount);
        platform::SleepMilliseconds(10);
        AdvanceImport(*f);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ImportRunning(*f));
    EXPECT_EQ(f->scene.mesh.FaceCount, 1u);
    EXPECT_EQ(f->scene.object.objectPath, dir / "one.obj");
}
