/*
 * Checks the .3ds and .asc writers against the program's own loader, first byte by byte and then
 * through whole save-and-load trips. Helpers read little-endian values from a written image, wrap
 * raw bytes as a kept object file, and recompute the positions a turned frame shows. In the round
 * trip, bytes are loaded and rebuilt, turned, written to a scratch folder, loaded again and
 * compared with the normalised view. The last test covers replacing an older file and the ways a
 * save can fail, with what must remain in the folder afterwards.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/asc.h"
#include "formats/object.h"
#include "formats/threeds.h"
#include "mesh/derived.h"
#include "mesh/vecmath.h"
#include "pipeline/frame_driver.h"
#include "platform/platform.h"
#include "tests/support/app_fixture.h"
#include "tests/support/process.h"
#include "tests/support/shared_models.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, so the bytes 34 12 give 0x1234. The index is not checked: at + 1 must lie inside
// the image, which is why the writer test asserts the image size before it reads.
uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const Bytes& b, size_t at) {
    // The top byte is widened to unsigned before its shift, since a promoted int holding 0x80 or
    // more would be shifted into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
float GetFloat(const Bytes& b, size_t at) {
    uint32_t v = Get32(b, at);
    float f;
    // Copying the bits avoids an aliasing violation and keeps the sign of a zero, which the writer
    // test compares.
    std::memcpy(&f, &v, 4);
    return f;
}

Bytes Slurp(const std::string& path) {
    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns bytes. After a failed read the caller carries on with whatever is in
    // the buffer.
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes)) << path;
    return bytes;
}

// The object file as start-up keeps it.
ObjectFile Kept(const Bytes& bytes) {
    ObjectFile file;
    file.ObjectFileBuffer = bytes;
    file.ObjectFileSize = static_cast<uint32_t>(bytes.size());
    // The kind comes from the content alone; no file name takes part, so built images and files
    // from disk are handled alike.
    file.ObjectFileKind = DetectObjectKind(bytes);
    return file;
}

// Loaded and rebuilt as start-up does, so positions are normalised.
bool LoadRebuilt(const Bytes& bytes, Mesh& mesh) {
    if (LoadObject(Kept(bytes), mesh) != LoadStatus::Ok) return false;
    RebuildDerived(mesh, TexMapping::PlanarXY);
    return true;
}

// The positions a frame at these angles shows, as the frame driver makes them.
std::vector<Vec3> Shown(const Mesh& mesh, int angleX, int angleY, int angleZ) {
    Matrix3 m = RotationFromAngles(angleX, angleY, angleZ);
    ScaleMatrix(m, 490.0f);
    // The buffer is sized by VertexRecords for the transform and cut back to VertexCount
    // afterwards, so that the writers see only real vertices.
    std::vector<Vec3> shown(VertexRecords(mesh.VertexCount));
    TransformVectors(m, mesh.VertexArray.data(), shown.data(), mesh.VertexCount);
    shown.resize(mesh.VertexCount);
    for (Vec3& p : shown) {
        // The shift comes after the turn and the scaling, and z gets none: a vertex at the origin
        // ends at (760, 490, 0).
        p.x += 760.0f;
        p.y += 490.0f;
    }
    return shown;
}

// A view of the first FaceCount entries, not a copy, so the mesh must outlive it and keep its face
// array in place.
std::span<const Face> Faces(const Mesh& mesh) { return {mesh.FaceArray.data(), mesh.FaceCount}; }

// A fresh, empty folder for one test's files.
struct Folder {
    fs::path path;
    explicit Folder(const std::string& name) : path(TempPath(name)) {
        // Clears what an interrupted earlier run may have left; removing a path that does not
        // exist is no error.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST(ThreeDsWriter, TetrahedronIsTheSmallestFileTheReaderTakes) {
    // The last vertex has a z of minus zero, to show that the writer passes the bits through
    // unchanged.
    const std::vector<Vec3> positions = {{1.5f, -2.0f, 3.0f}, {4, 5, 6}, {-7, 8, -9}, {0.25f, 0, -0.0f}};
    const std::vector<Face> faces = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    Bytes image;
    ThreeDsImage(positions, faces, image);
    // 25 bytes of headers and empty name, then 2 + 6 + 12 per vertex and 2 + 6 + 8 per face: 25 +
    // 56 + 40 = 121.
    ASSERT_EQ(image.size(), 121u);
    // Identifier and length of each chunk, at its offset.
    const struct {
        size_t at;
        uint16_t id;
        uint32_t length;
    } chunks[] = {{0, 0x4D4D, 121}, {6, 0x3D3D, 115}, {12, 0x4000, 109}, {19, 0x4100, 102}, {25, 0x4110, 56}, {81, 0x4120, 40}};
    // Each length counts its own 6-byte header and everything nested inside. The vertex chunk at
    // 25 is 56 long, so the face chunk starts at 81, and 81 + 40 reaches the end at 121.
    for (const auto& c : chunks) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(Get16(image, c.at), c.id);
        EXPECT_EQ(Get32(image, c.at + 2), c.length);
    }
    EXPECT_EQ(image[18], 0);  // the empty name
    EXPECT_EQ(Get16(image, 31), 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(GetFloat(image, 33 + 12 * i), positions[i].x);
        EXPECT_EQ(GetFloat(image, 37 + 12 * i), positions[i].y);
        // Minus zero equals plus zero in a float comparison, so the sign has to be compared on its
        // own.
        EXPECT_EQ(std::signbit(GetFloat(image, 41 + 12 * i)), std::signbit(positions[i].z));
        EXPECT_EQ(GetFloat(image, 41 + 12 * i), positions[i].z);
    }
    EXPECT_EQ(Get16(image, 87), 4);
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(Get16(image, 89 + 8 * j), faces[j].a);
        EXPECT_EQ(Get16(image, 91 + 8 * j), faces[j].b);
        EXPECT_EQ(Get16(image, 93 + 8 * j), faces[j].c);
        EXPECT_EQ(Get16(image, 95 + 8 * j), 0) << "flags";
    }
    // The positions must come back bit for bit: loading alone does not normalise them, which is
    // why RebuildDerived is left out here.
    Mesh mesh;
    ASSERT_EQ(LoadObject(Kept(image), mesh), LoadStatus::Ok);
    ASSERT_EQ(mesh.VertexCount, 4);
    EXPECT_EQ(0, std::memcmp(mesh.VertexArray.data(), positions.data(), sizeof(Vec3) * 4));
    EXPECT_EQ(0, std::memcmp(mesh.FaceArray.data(), faces.data(), sizeof(Face) * 4));
}

// Every object we hold, shown turned, saved in both formats and loaded
// again: the same counts and the same triangles in the same order, with
// the positions of the saved view.
TEST(ObjectFiles, SavedObjectsLoadBackAsShown) {
    std::vector<std::pair<std::string, Bytes>> objects;
    if (SharedModelsFound())
        for (const char* name : {"fels.3ds", "test1.3ds", "RotatingCube.3DS", "cubes_with_alpha.3DS",
                                 "cube_with_diffuse_texture.3DS"})
            objects.emplace_back(name, Slurp(SharedModel(name)));
    for (const char* name : {"torus_knot.3ds", "pyramid.asc"})
        objects.emplace_back(name, Slurp(std::string(QUORVANE_SOURCE_DIR) + "/samples/" + name));
    // The tetrahedron has no file, so it is written to an image first and then takes the same path
    // as the others.
    Mesh tetrahedron;
    MakeTetrahedron(tetrahedron);
    Bytes built;
    ThreeDsImage({tetrahedron.VertexArray.data(), tetrahedron.VertexCount}, Faces(tetrahedron), built);
    objects.emplace_back("tetrahedron", built);

    Folder folder("roundtrip");
    for (const auto& [name, bytes] : objects) {
        SCOPED_TRACE(name);
        Mesh original;
        ASSERT_TRUE(LoadRebuilt(bytes, original));
        const std::vector<Vec3> shown = Shown(original, 32, 64, 200);
        // The expected result is the shown view normalised directly, since loading a saved file
        // normalises it too. The array grows back to VertexRecords size before that call.
        std::vector<Vec3> expected = shown;
        expected.resize(VertexRecords(static_cast<uint32_t>(shown.size())));
        NormaliseVertices(expected.data(), shown.size());

        ASSERT_TRUE(WriteAsc(folder / "object.asc", shown, Faces(original)));
        ASSERT_TRUE(Write3ds(folder / "object.3ds", shown, Faces(original)));
        // Both names begin with the seven characters "object.", so saved[7] below is the first
        // letter of the extension and picks the tolerance.
        for (const char* saved : {"object.asc", "object.3ds"}) {
            SCOPED_TRACE(saved);
            Mesh back;
            ASSERT_TRUE(LoadRebuilt(Slurp(folder / saved), back));
            // These stop the test on a mismatch, because the comparisons below use the counts of
            // one mesh to index the other.
            ASSERT_EQ(back.VertexCount, original.VertexCount);
            ASSERT_EQ(back.FaceCount, original.FaceCount);
            EXPECT_EQ(0, std::memcmp(back.FaceArray.data(), original.FaceArray.data(), sizeof(Face) * back.FaceCount));
            EXPECT_EQ(back.EdgeCount, original.EdgeCount);
            // The text keeps six fraction digits.
            const float tolerance = saved[7] == 'a' ? 1e-6f : 0.0f;
            // worst is the largest distance on one axis from the expected view, turned the largest
            // from the original mesh. The first must stay within the tolerance, which is exactly
            // zero for .3ds.
            float worst = 0, turned = 0;
            for (size_t i = 0; i < back.VertexCount; ++i) {
                const Vec3 &b = back.VertexArray[i], &e = expected[i], &o = original.VertexArray[i];
                worst = std::max({worst, std::fabs(b.x - e.x), std::fabs(b.y - e.y), std::fabs(b.z - e.z)});
                turned = std::max({turned, std::fabs(b.x - o.x), std::fabs(b.y - o.y), std::fabs(b.z - o.z)});
            }
            EXPECT_LE(worst, tolerance);
            // The shown object, not the stored one.
            EXPECT_GT(turned, 0.1f);
        }
    }
}

TEST(ObjectFiles, SavingReplacesOnlyWhenComplete) {
    const std::vector<Vec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<Face> faces = {{0, 1, 2}};

    // An older file is replaced whole and keeps its permissions.
    {
        Folder folder("replace");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the writer touches it.
        std::ofstream(folder / "object.3ds") << "an older and much longer file than the new one will be, by far, surely";
        ::chmod((folder / "object.3ds").c_str(), 0640);
        ASSERT_TRUE(Write3ds(folder / "object.3ds", positions, faces));
        Bytes image;
        ThreeDsImage(positions, faces, image);
        EXPECT_EQ(Slurp(folder / "object.3ds"), image);
        struct stat st;
        ASSERT_EQ(::stat((folder / "object.3ds").c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions with the set-id and sticky
        // bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"object.3ds"});
    }
    // A directory in the way stays as it was, and no temporary file is left.
    {
        Folder folder("blocked");
        // One directory is empty and the other is not. A plain remove would succeed on the empty
        // one, so that is where clearing the target first would do damage.
        fs::create_directories(folder / "object.asc");
        fs::create_directories(folder / "object.3ds");
        std::ofstream(folder / "object.3ds/inside") << "kept";
        std::string reason;
        EXPECT_FALSE(WriteAsc(folder / "object.asc", positions, faces, &reason));
        EXPECT_EQ(reason, "a directory is in the way");
        reason.clear();
        EXPECT_FALSE(Write3ds(folder / "object.3ds", positions, faces, &reason));
        EXPECT_EQ(reason, "a directory is in the way");
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"object.3ds", "object.asc"}));
        EXPECT_TRUE(fs::is_empty(folder / "object.asc"));
        EXPECT_EQ(Slurp(folder / "object.3ds/inside"), (Bytes{'k', 'e', 'p', 't'}));
    }
    // A disk that fills up half way: the older file stays whole.
    {
        Folder folder("full");
        std::ofstream(folder / "object.3ds") << "old";
        const std::vector<Vec3> many(1000, Vec3{1, 2, 3});
        struct rlimit saved;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        // The image needs 41 + 12 * 1000 + 8 = 12049 bytes, so writing fails part of the way
        // through. Only the soft limit is lowered, which lets the process raise it again.
        small.rlim_cur = 4096;
        // Going past the limit raises SIGXFSZ, which ends the process by default; ignored, the
        // write fails with an error instead.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string reason;
        // The result is kept and checked only after limit and signal are restored, since both
        // apply to the whole process and would disturb later file output.
        const bool written = Write3ds(folder / "object.3ds", many, faces, &reason);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(written);
        EXPECT_EQ(reason, "cannot be written (File too large)");
        EXPECT_EQ(Slurp(folder / "object.3ds"), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"object.3ds"});
    }
    // A folder that does not exist.
    std::string reason;
    EXPECT_FALSE(WriteAsc(TempPath("no-such-folder/object.asc"), positions, faces, &reason));
    EXPECT_EQ(reason, "no file can be made in its folder (No such file or directory)");
    // A text that cannot be written leaves the older file.
    {
        Folder folder("unwritable");
        std::ofstream(folder / "object.asc") << "old";
        // reason still holds the message of the previous case, so the writer has to replace it,
        // not append to it.
        EXPECT_FALSE(WriteAsc(folder / "object.asc", std::vector<Vec3>{{NAN, 0, 0}}, faces, &reason));
        EXPECT_EQ(reason, "vertex 0 is not at a finite position");
        EXPECT_EQ(Slurp(folder / "object.asc"), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"object.asc"});
    }
}
