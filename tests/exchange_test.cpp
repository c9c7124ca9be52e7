/*
 * Writes small meshes and real models in the exchange formats, reads them back through the mesh
 * library and compares corner positions bit for bit. A Plain goes through EncodeExchange into a
 * file in a TempDir, and ImportWithLibrary turns that into a TriangleSet for ExpectSameTriangles
 * to check. Other tests look at the encoders' bytes, at what an import joins or refuses, and at
 * the step from a TriangleSet to a Mesh. Tests that import files successfully skip themselves in a
 * build without the library, and one test runs just there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/exchange.h"
#include "formats/library.h"
#include "formats/object.h"
#include "formats/triangles.h"
#include "platform/platform.h"
#include "tests/support/shared_models.h"
#include "tests/support/temp_dir.h"

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: from a
// helper, the test would carry on.
#define SKIP_WITHOUT_LIBRARY() \
    if (!LibraryAvailable()) GTEST_SKIP() << "built without the mesh library"

struct Plain {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

// A unit cube with one corner pulled out, so that no two coordinates of a
// face's corners are all equal and a mix-up of corners shows; the values
// are not exact in decimal, so a rounded number shows too.
Plain Cube() {
    Plain p;
    // The bits of i choose the corner: bit 0 gives x, bit 1 y, bit 2 z. So i = 5 is (1.1, -0.3,
    // 1.7), and i = 7, the corner pulled out, is (1.1, 0.7, 2.07).
    for (int i = 0; i < 8; ++i)
        p.vertices.push_back({(i & 1) + 0.1f, ((i >> 1) & 1) - 0.3f, ((i >> 2) & 1) * 1.7f + (i == 7 ? 0.37f : 0)});
    p.faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
               {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return p;
}

// Compares bits and not values, so 0 read back as -0 is a difference too. This relies on Vec3
// having no padding bytes.
bool SamePosition(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Triangles compared by the exact positions of their corners, in order.
void ExpectSameTriangles(const Plain& want, const TriangleSet& got, const std::string& what) {
    // The count is checked first because the loop indexes got.triangles by the wanted faces. A
    // failed ASSERT leaves this helper but not the calling test, which goes on to its next format.
    ASSERT_EQ(got.triangles.size(), want.faces.size()) << what;
    for (size_t f = 0; f < want.faces.size(); ++f) {
        const uint32_t corners[3] = {want.faces[f].a, want.faces[f].b, want.faces[f].c};
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(SamePosition(want.vertices[corners[k]], got.vertices[got.triangles[f][k]]))
                << what << ": face " << f << " corner " << k << ": " << want.vertices[corners[k]].x << " "
                << want.vertices[corners[k]].y << " " << want.vertices[corners[k]].z << " read as "
                << got.vertices[got.triangles[f][k]].x << " " << got.vertices[got.triangles[f][k]].y << " "
                << got.vertices[got.triangles[f][k]].z;
    }
}

Plain FromMesh(const Mesh& mesh) {
    Plain p;
    p.vertices.assign(mesh.VertexArray.begin(), mesh.VertexArray.begin() + mesh.VertexCount);
    p.faces.assign(mesh.FaceArray.begin(), mesh.FaceArray.begin() + mesh.FaceCount);
    return p;
}

// Joins with each vertex marked joinable and no triangles, then counts what is left. An STL read
// back has this many vertices if some face uses each position, since STL stores nothing but
// triangle corners.
size_t DistinctPositions(const Plain& p) {
    TriangleSet set;
    set.vertices = p.vertices;
    JoinCoincidentCorners(set, std::vector<bool>(set.vertices.size(), true));
    return set.vertices.size();
}

const ExchangeFormat AllFormats[] = {ExchangeFormat::Obj, ExchangeFormat::Stl, ExchangeFormat::Ply,
                                     ExchangeFormat::Gltf, ExchangeFormat::Glb};
// Indexed by the value of the format, so the order must follow ExchangeFormat, or a file would get
// another format's extension.
const char* const Extensions[] = {"", ".obj", ".stl", ".ply", ".gltf", ".glb"};

// Formats with an index list give the vertices back as they were; OBJ
// through the library and STL give every corner its own vertex, joined
// again on reading.
bool KeepsIndices(ExchangeFormat f) { return f == ExchangeFormat::Ply || f == ExchangeFormat::Gltf || f == ExchangeFormat::Glb; }

TriangleSet RoundTrip(const TempDir& dir, const Plain& mesh, ExchangeFormat format, const std::string& stem) {
    const std::string path = dir / (stem + Extensions[static_cast<int>(format)]);
    WriteFile(path, EncodeExchange(format, mesh.vertices, mesh.faces));
    TriangleSet set;
    std::string reason;
    EXPECT_TRUE(ImportWithLibrary(path, set, reason)) << path << ": " << reason;
    return set;
}

}  // namespace

// What counts is the text after the last dot of the file name itself: archive.obj.gz is judged by
// gz, and the dot in dir.obj/file belongs to the directory.
TEST(ExchangeFormats, ChosenByTheExtensionCaseBlind) {
    const struct {
        const char* path;
        ExchangeFormat format;
    } cases[] = {{"a.obj", ExchangeFormat::Obj},         {"dir.v2/A.STL", ExchangeFormat::Stl},
                 {"x.Ply", ExchangeFormat::Ply},         {"m.gltf", ExchangeFormat::Gltf},
                 {"m.GLB", ExchangeFormat::Glb},         {"object.3DS", ExchangeFormat::ThreeDS},
                 {"obj", ExchangeFormat::None},          {"dir.obj/file", ExchangeFormat::None},
                 {"archive.obj.gz", ExchangeFormat::None}, {"a.asc", ExchangeFormat::Asc},
                 {"scene.fbx", ExchangeFormat::None}};
    for (const auto& c : cases) EXPECT_EQ(ExchangeFormatOf(c.path), c.format) << c.path;
}

TEST(ExchangeFormats, TextAndBinaryLayouts) {
    Plain t;
    t.vertices = {{0, 0, 0}, {1.5f, 0, 0}, {0, -0.1f, 2}};
    t.faces = {{0, 1, 2}};
    // -0.1f is written with ten significant digits, where nine are enough to bring back any float
    // exactly. OBJ counts vertices from 1, so the face 0, 1, 2 becomes 1 2 3.
    const auto obj = EncodeObj(t.vertices, t.faces);
    EXPECT_EQ(std::string(obj.begin(), obj.end()),
              "# written by Quorvane\nv 0 0 0\nv 1.5 0 0\nv 0 -0.1000000015 2\nf 1 2 3\n");

    const auto stl = EncodeStl(t.vertices, t.faces);
    // An 80-byte header and a 4-byte count, then 50 bytes for the triangle: twelve floats and two
    // more bytes. The header must not begin with solid, the word that opens an ASCII STL, or a
    // reader could take the file for text.
    ASSERT_EQ(stl.size(), 84u + 50u);
    EXPECT_NE(std::string(stl.begin(), stl.begin() + 5), "solid");
    uint32_t count;
    std::memcpy(&count, &stl[80], 4);
    EXPECT_EQ(count, 1u);
    float normal[3];
    std::memcpy(normal, &stl[84], 12);
    // (b - a) x (c - a) = (1.5, 0, 0) x (0, -0.1, 2) = (0, -3, -0.15).
    EXPECT_FLOAT_EQ(normal[0], 0.0f);
    // The cross product has length sqrt(9 + 0.0225) = 3.00375 and is divided by it: -3 / 3.00375 =
    // -0.998752 and -0.15 / 3.00375 = -0.0499376.
    EXPECT_NEAR(normal[1], -0.998752f, 1e-6f);
    EXPECT_NEAR(normal[2], -0.0499376f, 1e-6f);

    const auto ply = EncodePly(t.vertices, t.faces);
    const std::string text(ply.begin(), ply.end());
    // The 11 skips end_header and its newline. Three vertices of 12 bytes follow, then one face of
    // 13: a count byte and three 4-byte indices.
    const size_t body = text.find("end_header\n") + 11;
    EXPECT_EQ(ply.size(), body + 3 * 12 + 13);
    EXPECT_NE(text.find("element vertex 3\n"), std::string::npos);
    EXPECT_NE(text.find("element face 1\n"), std::string::npos);

    const auto glb = EncodeGlb(t.vertices, t.faces);
    uint32_t header[3];
    std::memcpy(header, glb.data(), 12);
    // The first word is the text glTF read as a little-endian number, the third the length of the
    // whole file, header included. GLB chunks are padded to 4 bytes, so the total divides by 4 as
    // well.
    EXPECT_EQ(header[0], 0x46546C67u);
    EXPECT_EQ(header[2], glb.size());
    EXPECT_EQ(glb.size() % 4, 0u);
}

TEST(ExchangeFormats, RoundTripsGiveBackCountsAndTriangles) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    const Plain cube = Cube();
    for (ExchangeFormat format : AllFormats) {
        const std::string what = Extensions[static_cast<int>(format)];
        TriangleSet back = RoundTrip(dir, cube, format, "cube");
        // Holds for OBJ and STL too: their 12 x 3 = 36 separate corners join to 8, as no two cube
        // vertices share a position. The order need not survive that, so single vertices are
        // compared just for the indexed formats.
        EXPECT_EQ(back.vertices.size(), cube.vertices.size()) << what;
        ExpectSameTriangles(cube, back, what);
        if (KeepsIndices(format)) {
            for (size_t i = 0; i < cube.vertices.size(); ++i)
                EXPECT_TRUE(SamePosition(back.vertices[i], cube.vertices[i])) << what << " vertex " << i;
        }
    }
}

TEST(ExchangeFormats, RoundTripsOfTheSharedModels) {
    SKIP_WITHOUT_LIBRARY();
    SKIP_WITHOUT_SHARED_MODELS();
    TempDir dir;
    for (const char* name : {"fels.3ds", "test1.3ds", "RotatingCube.3DS", "cubes_with_alpha.3DS"}) {
        ObjectFile file;
        ASSERT_TRUE(platform::ReadWholeFile(SharedModel(name), file.ObjectFileBuffer));
        file.ObjectFileSize = static_cast<uint32_t>(file.ObjectFileBuffer.size());
        file.ObjectFileKind = DetectObjectKind(file.ObjectFileBuffer);
        Mesh mesh;
        ASSERT_EQ(LoadObject(file, mesh), LoadStatus::Ok) << name;
        const Plain model = FromMesh(mesh);
        for (ExchangeFormat format : AllFormats) {
            const std::string what = std::string(name) + Extensions[static_cast<int>(format)];
            TriangleSet back = RoundTrip(dir, model, format, "model");
            // Real files repeat positions at texture seams; only the indexed
            // formats can keep such twins apart.
            EXPECT_EQ(back.vertices.size(), KeepsIndices(format) ? model.vertices.size() : DistinctPositions(model))
                << what;
            ExpectSameTriangles(model, back, what);
        }
    }
}

TEST(LibraryImport, JoinsSeparateCornersAndKeepsIndexedVertices) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    // A square as two triangles: ASCII STL repeats the shared corners; the
    // PLY repeats one position under two indices on purpose, which an
    // indexed file is allowed to mean.
    const struct {
        const char* name;
        const char* text;
        size_t vertices;
    } cases[] = {
        {"square.stl",
         "solid square\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nendloop\nendfacet\n"
         "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid square\n",
         4},
        {"square.ply",
         "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 0\n3 0 1 2\n3 4 2 3\n",
         5},
    };
    for (const auto& c : cases) {
        TriangleSet set;
        std::string reason;
        ASSERT_TRUE(ImportWithLibrary(WriteFile(dir / c.name, std::string(c.text)), set, reason)) << reason;
        EXPECT_EQ(set.vertices.size(), c.vertices) << c.name;
        ASSERT_EQ(set.triangles.size(), 2u) << c.name;
        // Corner 0 of both triangles is the origin. The STL's two copies are joined into one
        // index; the PLY names them 0 and 4, and they must stay different.
        EXPECT_EQ(set.triangles[0][0] == set.triangles[1][0], c.vertices == 4) << c.name;
    }
}

TEST(LibraryImport, TriangulatesAndMergesEveryMeshInPlace) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    // Two groups, a quad and a pentagon sharing corners, a line that draws
    // nothing: 5 + 3 triangles over the file's own seven vertices.
    const std::string obj =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 3 0.5 0\n"
        "g first\nf 1 2 3 4\ng second\nf 2 5 7 6 3\nl 1 5\n";
    TriangleSet set;
    std::string reason;
    ASSERT_TRUE(ImportWithLibrary(WriteFile(dir / "groups.obj", obj), set, reason)) << reason;
    // The quad gives 2 triangles and the pentagon 3. Both groups use the file's vertices 2 and 3,
    // which must not be counted twice for the total to be 7.
    EXPECT_EQ(set.triangles.size(), 5u);
    EXPECT_EQ(set.vertices.size(), 7u);

    // One mesh placed twice by its nodes: both copies, each moved.
    Plain tri;
    tri.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.faces = {{0, 1, 2}};
    // The temporary vector behind data() lives until the end of this declaration, so the copy is
    // made in time. The length comes from a second call, which relies on equal input giving equal
    // output.
    std::string gltf(reinterpret_cast<const char*>(EncodeGltf(tri.vertices, tri.faces).data()),
                     EncodeGltf(tri.vertices, tri.faces).size());
    const std::string nodes = "\"nodes\":[{\"mesh\":0}]";
    const std::string twice =
        "\"nodes\":[{\"children\":[1,2]},{\"mesh\":0,\"translation\":[10,0,0]},{\"mesh\":0,\"translation\":[0,0,-5]}]";
    ASSERT_NE(gltf.find(nodes), std::string::npos);
    gltf.replace(gltf.find(nodes), nodes.size(), twice);
    // The set still holds the five triangles of the OBJ, so the count of 2 below shows that an
    // import replaces the contents and does not add to them.
    ASSERT_TRUE(ImportWithLibrary(WriteFile(dir / "twice.gltf", gltf), set, reason)) << reason;
    ASSERT_EQ(set.triangles.size(), 2u);
    ASSERT_EQ(set.vertices.size(), 6u);
    // Corner 1 is (1, 0, 0) moved by 10 in x; the next line takes corner 2 of the other copy, (0,
    // 1, 0) moved by -5 in z.
    EXPECT_FLOAT_EQ(set.vertices[set.triangles[0][1]].x, 11.0f);
    EXPECT_FLOAT_EQ(set.vertices[set.triangles[1][2]].z, -5.0f);
}

TEST(LibraryImport, RefusalsSayWhy) {
    SKIP_WITHOUT_LIBRARY();
    TempDir dir;
    TriangleSet set;
    std::string reason;
    EXPECT_FALSE(ImportWithLibrary(WriteFile(dir / "broken.gltf", std::string("{\"asset\":")), set, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(ImportWithLibrary(dir / "missing.stl", set, reason));
    EXPECT_FALSE(reason.empty());
}

TEST(LibraryImport, WithoutTheLibraryEachFormatSaysWhatIsMissing) {
    if (LibraryAvailable()) GTEST_SKIP() << "this build has the mesh library";
    TempDir dir;
    TriangleSet set;
    std::string reason;
    // The file is a complete STL, so the refusal comes from the build and not from the data. The
    // message gives the extension in lower case though the file has .STL.
    EXPECT_FALSE(ImportWithLibrary(WriteFile(dir / "cube.STL", EncodeStl(Cube().vertices, Cube().faces)), set, reason));
    EXPECT_EQ(reason, "this build reads no .stl files: it was built without the Open Asset Import Library (Debian "
                      "libassimp-dev)");
    EXPECT_NE(LibraryFormatsNote().find("OBJ, STL, PLY, glTF"), std::string::npos);
}

TEST(LibraryImport, ClaimsTheCommonExtensionsButNotOurOwn) {
    for (const char* ext : {".obj", ".stl", ".ply", ".gltf", ".glb"}) EXPECT_TRUE(LibraryClaims(ext)) << ext;
    for (const char* ext : {".3ds", ".asc", "", ".", ".txt"}) EXPECT_FALSE(LibraryClaims(ext)) << ext;
}

TEST(TriangleSets, JoinKeepsOrderAndOnlyTouchesJoinableVertices) {
    TriangleSet set;
    set.vertices = {{0, 0, 0}, {1, 0, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    set.triangles = {{0, 1, 5}, {2, 3, 4}};
    // Vertex 2 joins 0, since -0 equals 0, and 3 joins 1. Vertex 4 has the same position as 1 but
    // is marked unjoinable, so it stays and becomes 2, and vertex 5 becomes 3: {0, 1, 5} turns
    // into {0, 1, 3} and {2, 3, 4} into {0, 1, 2}.
    JoinCoincidentCorners(set, {true, true, true, true, false, true});
    ASSERT_EQ(set.vertices.size(), 4u);  // 0, 1, the unjoinable twin of 1, 2
    EXPECT_EQ(set.vertices[2].x, 1.0f);
    EXPECT_EQ(set.triangles[0], (std::array<uint32_t, 3>{0, 1, 3}));
    EXPECT_EQ(set.triangles[1], (std::array<uint32_t, 3>{0, 1, 2}));
}

TEST(TriangleSets, BecomeTheMeshOnlyWithinItsLimits) {
    const auto Grid = [](size_t vertices, size_t faces) {
        TriangleSet s;
        for (size_t i = 0; i < vertices; ++i) s.vertices.push_back({static_cast<float>(i), 0, 0});
        for (size_t i = 0; i < faces; ++i) s.triangles.push_back({0, 1, 2});
        return s;
    };
    const struct {
        TriangleSet set;
        LoadStatus status;
        const char* reason;
    } cases[] = {
        {Grid(70000, 70000), LoadStatus::Ok, ""},
        {Grid(MaxMeshCount + 1, 10), LoadStatus::Refused,
         "more than 16,777,215 vertices or faces (16777216 vertices, 10 faces)"},
        {Grid(3, 0), LoadStatus::Refused, "no triangles"},
    };
    for (const auto& c : cases) {
        Mesh mesh;
        // The mesh starts with contents of its own and a marker in vertex 1, so that a refusal can
        // be seen to leave it as it was.
        ASSERT_TRUE(ResizeMesh(mesh, 3, 1));
        mesh.VertexArray[1] = {7, 7, 7};
        std::string reason;
        EXPECT_EQ(MeshFromTriangles(c.set, mesh, reason), c.status);
        EXPECT_EQ(reason, c.reason);
        if (c.status == LoadStatus::Ok) {
            // 70,000 does not fit in 16 bits; a count cut to that size would be 4,464 here.
            EXPECT_EQ(mesh.VertexCount, c.set.vertices.size());
            EXPECT_EQ(mesh.FaceCount, c.set.triangles.size());
            EXPECT_EQ(mesh.VertexArray[65534].x, 65534.0f);
        } else {
            EXPECT_EQ(mesh.VertexCount, 3);
            EXPECT_EQ(mesh.VertexArray[1].x, 7.0f);
        }
    }
    TriangleSet bad = Grid(3, 1);
    bad.triangles[0][2] = 3;
    TriangleSet nan = Grid(3, 1);
    nan.vertices[1].y = std::nanf("");
    for (const TriangleSet* s : {&bad, &nan}) {
        Mesh mesh;
        std::string reason;
        EXPECT_EQ(MeshFromTriangles(*s, mesh, reason), LoadStatus::Refused);
        EXPECT_FALSE(reason.empty());
    }
}
