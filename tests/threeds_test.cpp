/*
 * Builds small 3DS files in memory, nearly always from unit cubes, and checks how the reader turns
 * them into a mesh. Load takes the public path through DetectObjectKind and LoadObject, while
 * other tests call Count3ds for the totals, then AllocateMesh and Fill3ds with the same bytes.
 * ExpectCubes is the common yardstick: cube number c sits 10 * c along x, so a lost, doubled or
 * misplaced object shows up in the coordinates or the face indices. The damage tests patch single
 * bytes of a good file at computed offsets, so they depend on the chunk layout the builder
 * functions write. The last test reads model files from disk and compares their totals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/shared_models.h"
#include "formats/object.h"
#include "formats/threeds.h"
#include "tests/support/threeds_files.h"

namespace {

// Reads the bytes as the program would, with the kind detected from the content. The status is
// checked with EXPECT because gtest's ASSERT macros work only in functions returning void; after a
// wrong status the mesh is still returned, and the caller's own checks go on.
Mesh Load(const Bytes& bytes, LoadStatus expected = LoadStatus::Ok) {
    ObjectFile file;
    file.ObjectFileBuffer = bytes;
    file.ObjectFileSize = static_cast<uint32_t>(bytes.size());
    file.ObjectFileKind = DetectObjectKind(bytes);
    Mesh mesh;
    EXPECT_EQ(LoadObject(file, mesh), expected);
    return mesh;
}

// Expects the mesh to be exactly this many cubes, one behind the other. The bits of a vertex
// number give its corner: vertex 5 is binary 101, so in cube 1 it must lie at (1 + 10, 0, 1).
// Callers must therefore place their objects at x = 0, 10, 20 in file order.
void ExpectCubes(const Mesh& mesh, int cubes) {
    // A wrong count ends this helper before the loops can index past the arrays, but the calling
    // test carries on.
    ASSERT_EQ(mesh.VertexCount, 8 * cubes);
    ASSERT_EQ(mesh.FaceCount, 12 * cubes);
    for (int c = 0; c < cubes; ++c) {
        for (int i = 0; i < 8; ++i) {
            const Vec3& v = mesh.VertexArray[8 * c + i];
            // Exact comparison is fine here, as small whole numbers have exact float values.
            EXPECT_EQ(v.x, static_cast<float>(i & 1) + c * 10.0f) << "cube " << c << " vertex " << i;
            EXPECT_EQ(v.y, static_cast<float>((i >> 1) & 1));
            EXPECT_EQ(v.z, static_cast<float>((i >> 2) & 1));
        }
        for (int f = 0; f < 12; ++f) {
            const Face& got = mesh.FaceArray[12 * c + f];
            // Faces in the file count vertices from 0 within their own object, so in the merged
            // mesh those of cube c are raised by the 8 * c vertices before it.
            EXPECT_EQ(got.a, CubeFaces[f].a + 8 * c) << "cube " << c << " face " << f;
            EXPECT_EQ(got.b, CubeFaces[f].b + 8 * c);
            EXPECT_EQ(got.c, CubeFaces[f].c + 8 * c);
        }
    }
}

TEST(ThreeDsReader, MergesObjectsInFileOrderWithVertexOffset) {
    Bytes file = ExporterFile({CubeObject("first", 0), CubeObject("second", 10)});
    uint32_t vertices = 0, faces = 0;
    ASSERT_TRUE(Count3ds(file.data(), file.size(), vertices, faces));
    EXPECT_EQ(vertices, 16u);
    EXPECT_EQ(faces, 24u);
    // The count alone would not notice a missing offset. Here the second cube's faces must name
    // vertices 8 to 15.
    ExpectCubes(Load(file), 2);
}

TEST(ThreeDsReader, StepsOverForeignChunksWherever) {
    struct Case {
        const char* where;
        Bytes file;
    };
    // Each case holds the same two cubes and differs only in where the foreign chunks stand, so
    // one expectation serves them all. The first builds its main chunk by hand, since ExporterFile
    // takes the contents of the editor data and what follows it, not what precedes it.
    const Case cases[] = {
        {"in the main chunk before the editor data",
         ThreeDsChunk(
             MainChunk, {},
             {ForeignChunk(), ThreeDsChunk(EditorChunk, {}, {CubeObject("a", 0), CubeObject("b", 10)})})},
        {"in the editor data before the first object",
         ExporterFile({ForeignChunk(0x3D3E), ForeignChunk(0xAFFF), CubeObject("a", 0), CubeObject("b", 10)})},
        {"in the object and mesh before the lists",
         ExporterFile(
             {ThreeDsNamedObject("a", {ForeignChunk(0x4010),
                                       ThreeDsTriangleMesh({ForeignChunk(0x4160), CubeVertexList(0), CubeFaceList()})}),
              CubeObject("b", 10)})},
        {"between the vertex and the face list",
         ExporterFile({ThreeDsNamedObject("a", {ThreeDsTriangleMesh({CubeVertexList(0), ForeignChunk(0x4140),
                                                                     ForeignChunk(0x4160), CubeFaceList()})}),
                       CubeObject("b", 10)})},
        {"behind the face records and behind the face list",
         ExporterFile(
             {ThreeDsNamedObject("a", {ThreeDsTriangleMesh({CubeVertexList(0),
                                                            CubeFaceList({ForeignChunk(0x4130), ForeignChunk(0x4150)}),
                                                            ForeignChunk(0x4170)}),
                                       ForeignChunk(0x4700)}),
              ForeignChunk(0xAFFF), CubeObject("b", 10)})},
        {"behind the editor data", ExporterFile({CubeObject("a", 0), CubeObject("b", 10)}, {ForeignChunk(0xB000)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ExpectCubes(Load(c.file), 2);
    }
    SCOPED_TRACE("all of them in one scene");
    ExpectCubes(Load(SceneFile()), 3);
}

// A chunk may be nothing but its six-byte header (an empty material or
// key-framer record): it is stepped over wherever it stands, not taken for
// damage that ends the walk.
TEST(ThreeDsReader, ChunkOfOnlyAHeaderIsSteppedOver) {
    const Bytes empty = ContainerChunk(0xAFFF, {});
    // Two bytes of id and four of length, the length counting the header itself: 6 is the smallest
    // valid value.
    ASSERT_EQ(empty.size(), 6u);
    struct Case {
        const char* where;
        Bytes file;
    };
    // In the last case the object in the middle has a mesh chunk with no lists. It must add no
    // vertices, or the faces of the cube behind it would be offset by more than 8.
    const Case cases[] = {
        {"in the main chunk before the editor data",
         ThreeDsChunk(MainChunk, {},
                      {ContainerChunk(0x0002, {}),
                       ThreeDsChunk(EditorChunk, {}, {CubeObject("a", 0), CubeObject("b", 10)})})},
        {"in the editor data before the first object", ExporterFile({empty, CubeObject("a", 0), CubeObject("b", 10)})},
        {"in the object before its mesh",
         ExporterFile({ThreeDsNamedObject("a", {ContainerChunk(0x4010, {}),
                                                ThreeDsTriangleMesh({CubeVertexList(0), CubeFaceList()})}),
                       CubeObject("b", 10)})},
        {"between the vertex and the face list",
         ExporterFile({ThreeDsNamedObject("a", {ThreeDsTriangleMesh({CubeVertexList(0), ContainerChunk(0x4140, {}),
                                                                     CubeFaceList()})}),
                       CubeObject("b", 10)})},
        {"an empty mesh between the objects",
         ExporterFile({CubeObject("a", 0), ThreeDsNamedObject("c", {ContainerChunk(MeshChunk, {})}),
                       CubeObject("b", 10)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ExpectCubes(Load(c.file), 2);
    }
    // Without a triangle the reason is that, not damage.
    const Bytes noMesh = ExporterFile({empty});
    uint32_t vertices = 0, faces = 0;
    std::string reason;
    EXPECT_FALSE(Count3ds(noMesh.data(), noMesh.size(), vertices, faces, &reason));
    EXPECT_EQ(reason, "a 3DS file without a single triangle");
}

TEST(ThreeDsReader, PassesOverObjectsWithoutAWholeMesh) {
    struct Case {
        const char* what;
        Bytes object;
    };
    // An object counts only if its mesh has a vertex list and, behind it, a face list. The lists
    // present in the partial meshes are valid in themselves, so a reader that took in half a mesh
    // would be caught: 8 stray vertices would make 24 instead of 16.
    const Case cases[] = {
        {"camera", ThreeDsNamedObject("Camera01", {ThreeDsChunk(0x4700, Bytes(32, 0))})},
        {"light", ThreeDsNamedObject("Light01", {ThreeDsChunk(0x4600, Bytes(12, 0), {ForeignChunk(0x4610)})})},
        {"mesh without a vertex list", ThreeDsNamedObject("a", {ThreeDsTriangleMesh({CubeFaceList()})})},
        {"mesh without a face list",
         ThreeDsNamedObject("a", {ThreeDsTriangleMesh({CubeVertexList(5)}), ForeignChunk()})},
        {"face list before the vertex list",
         ThreeDsNamedObject("a", {ThreeDsTriangleMesh({CubeFaceList(), CubeVertexList(5)})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Between two cubes the passed-over object must not shift the second one's indices; in
        // front of a cube it must not keep the walk from reaching it.
        ExpectCubes(Load(ExporterFile({CubeObject("a", 0), c.object, CubeObject("b", 10)})), 2);
        ExpectCubes(Load(ExporterFile({c.object, CubeObject("a", 0)})), 1);
    }
}

TEST(ThreeDsReader, DamagedChunkEndsTheWalkThere) {
    // Subtracting the last object's size finds its start only because nothing follows it in the
    // file.
    Bytes good = ExporterFile({CubeObject("a", 0), CubeObject("b", 10)});
    // Offsets in `good`: the second object starts behind the first one.
    const size_t second = good.size() - CubeObject("b", 10).size();
    // Past the object's header (6), its name "b" with the closing zero (2) and the mesh header
    // (6). A longer name would move this offset.
    const size_t secondVertexList = second + 6 + 2 + 6;
    struct Case {
        const char* what;
        size_t at;
        uint32_t length;
    };
    // The first two lengths are shorter than a header. The other two overrun their parent by a
    // single byte: the vertex list really takes 6 + 2 + 8 * 12 = 104 bytes, and adding the face
    // list behind it plus 1 passes the end of the mesh.
    const Case cases[] = {
        {"length 0", secondVertexList, 0},
        {"length 5", secondVertexList, 5},
        {"vertex list beyond its mesh", secondVertexList,
         6 + 2 + 8 * 12 + 1 + static_cast<uint32_t>(CubeFaceList().size())},
        {"named object beyond the editor data", second, static_cast<uint32_t>(good.size() - second + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        // The length follows the two-byte id. It is copied in the host's byte order, which matches
        // the file's on a little-endian machine.
        std::memcpy(&file[c.at + 2], &c.length, 4);
        // What was read before the damage is kept, so the file still loads, with the first cube
        // alone.
        ExpectCubes(Load(file), 1);
    }

    // Vertex records running past their chunk.
    Bytes file = good;
    // Sets the low byte of the vertex count. Nine vertices need 2 + 9 * 12 = 110 bytes behind the
    // header, but the chunk holds 98.
    file[secondVertexList + 6] = 9;
    ExpectCubes(Load(file), 1);
}

// Writers that pad their files leave bytes behind the main chunk: the file
// is read by its main chunk alone, whatever those bytes look like.
TEST(ThreeDsReader, BytesAfterTheMainChunkAreIgnored) {
    const Bytes good = ExporterFile({CubeObject("a", 0), CubeObject("b", 10)});
    EXPECT_EQ(BytesAfterMainChunk(good.data(), good.size()), 0u);
    // Zeros, the start of another main chunk cut off inside its length, and whole editor data with
    // a third cube. A reader that walked on into the last would count 24 vertices instead of 16.
    const Bytes tails[] = {Bytes(4, 0), Bytes{0x4D, 0x4D, 0xFF, 0xFF}, ThreeDsChunk(EditorChunk, {}, {CubeObject("c", 20)})};
    for (const Bytes& tail : tails) {
        Bytes file = good;
        file.insert(file.end(), tail.begin(), tail.end());
        EXPECT_EQ(BytesAfterMainChunk(file.data(), file.size()), tail.size());
        uint32_t vertices = 0, faces = 0;
        ASSERT_TRUE(Count3ds(file.data(), file.size(), vertices, faces));
        EXPECT_EQ(vertices, 16u);
        ExpectCubes(Load(file), 2);
    }
}

TEST(ThreeDsReader, Refusals) {
    Bytes good = ExporterFile({CubeObject("a", 0), CubeObject("b", 10)});
    Bytes longMain = good;
    // Changes only the low byte of the main chunk's length, with no carry, so the result is the
    // size plus one only while that byte is below 255. The expected message below counts on this.
    longMain[2] += 1;
    // The editor data then runs past the main chunk.
    Bytes shortMain = good;
    shortMain[2] -= 1;
    // Index 8 would be valid in the merged mesh but not in its own object.
    std::vector<Face> wrongFaces = CubeFaces;
    wrongFaces[5].c = 8;
    Bytes badIndex = ExporterFile({CubeObject("a", 0), ThreeDsMeshObject("b", CubeCorners(10), wrongFaces)});
    // Main, version and editor headers, the first object, the second's
    // headers and name, its vertices, then five face records.
    const size_t badIndexAt = 22 + CubeObject("a", 0).size() + 6 + 2 + 6 + CubeVertexList(10).size() + 8 + 5 * 8;
    // A damaged chunk before any triangle leaves nothing to show.
    Bytes brokenFirst = good;
    // The editor data starts at byte 16 and its first object at 22, so this is the low byte of
    // that object's length. A length of 3 is less than a header, and the walk stops there with
    // nothing counted.
    brokenFirst[16 + 6 + 2] = 3;

    // Totals beyond 16 bits, each object within them.
    auto big = [](uint16_t vertices, uint16_t faces) {
        return ThreeDsMeshObject("big", std::vector<Vec3>(vertices), std::vector<Face>(faces, Face{0, 1, 2}));
    };
    // 40000 + 25536 + 3 = 65539 vertices and 40000 + 30000 + 1 = 70001 faces. The first two
    // objects fill exactly 65536 vertices, so the last one's indices all need more than 16 bits.
    Bytes pastSixteenBits = ExporterFile({big(40000, 40000), big(25536, 30000), big(3, 1)});

    const char* const noTriangle = "a 3DS file without a single triangle";
    struct Case {
        const char* what;
        Bytes file;
        std::string reason;  // the start of what the user is told
    };
    // Where the file's structure is at fault, the reason gives the byte at which the walk stopped;
    // a sound file that merely has nothing to draw gets the no-triangle reason instead.
    const Case cases[] = {
        {"empty file", {}, "not a 3DS file"},
        {"shorter than a header", {0x4D, 0x4D, 5, 0, 0}, "damaged at byte 0: 5 bytes"},
        {"main chunk longer than the file", longMain,
         "damaged at byte 2: the main chunk claims " + std::to_string(good.size() + 1) + " bytes, the file holds " +
             std::to_string(good.size())},
        {"main chunk shorter than its contents", shortMain, "damaged at byte 16"},
        {"main chunk shorter than its header", {0x4D, 0x4D, 5, 0, 0, 0, 0, 0}, "damaged at byte 2: the main chunk claims 5"},
        {"no editor data", ThreeDsChunk(MainChunk, {}, {ForeignChunk()}), noTriangle},
        {"no triangle", ExporterFile({ThreeDsNamedObject("Camera01", {ThreeDsChunk(0x4700, Bytes(32, 0))})}),
         noTriangle},
        {"vertices but no triangle", ExporterFile({ThreeDsMeshObject("a", CubeCorners(0), {})}), noTriangle},
        {"face index beyond its object", badIndex,
         "a face naming a vertex that does not exist (the face at byte " + std::to_string(badIndexAt) +
             " names vertex 8 of an object with 8 vertices)"},
        {"damaged before the first object", brokenFirst, "damaged at byte 22"},
        {"text starting with MM",
         [] {
             // The four characters after MM are read as a little-endian length. "XXIV" comes to
             // about 1.4 billion, far beyond the file, which is why the damage is reported at byte
             // 2. The closing zero of the literal is left out.
             const char text[] = "MMXXIV was a year.\nNothing else here.\n";
             return Bytes(text, text + sizeof text - 1);
         }(),
         "damaged at byte 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from 1 shows that a refusal sets both totals to zero and does not just leave
        // them alone.
        uint32_t vertices = 1, faces = 1;
        std::string reason;
        EXPECT_FALSE(Count3ds(c.file.data(), c.file.size(), vertices, faces, &reason));
        EXPECT_EQ(vertices, 0u);
        EXPECT_EQ(faces, 0u);
        // Compares the beginning only, so a case may leave out the rest of a long message.
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
    }

    uint32_t vertices = 0, faces = 0;
    EXPECT_TRUE(Count3ds(pastSixteenBits.data(), pastSixteenBits.size(), vertices, faces));
    EXPECT_EQ(vertices, 65539u);
    EXPECT_EQ(faces, 70001u);
    // Each object's indices are offset by the vertices before it.
    Mesh mesh;
    // Sized from the totals just counted, so all three objects fit.
    ASSERT_TRUE(AllocateMesh(mesh, vertices, faces));
    Fill3ds(pastSixteenBits.data(), pastSixteenBits.size(), mesh);
    EXPECT_EQ(mesh.VertexCount, 65539u);
    EXPECT_EQ(mesh.FaceCount, 70001u);
    EXPECT_EQ(mesh.FaceArray[40000].a, 40000u);
    // The last face's third corner: 2 + 65536 = 65538. Cut to 16 bits it would be 2 again, a valid
    // vertex of the wrong object.
    EXPECT_EQ(mesh.FaceArray[70000].c, 65538u);
    EXPECT_EQ(MeshFault(mesh), nullptr);
}

// An index one past its object's last vertex, in each corner of the first
// and the last face of either object: the merged mesh would give most of
// them a vertex, just not the right one, so only the check can tell.
TEST(ThreeDsReader, IndexOnePastItsObjectIsRefusedWhereverItStands) {
    // Puts the edited cube first or second, next to an unchanged one, and moves it to the matching
    // place along x.
    auto fileWith = [](int object, const std::vector<Face>& faces) {
        Bytes mesh = ThreeDsMeshObject("edited", CubeCorners(10.0f * object), faces);
        return object == 0 ? ExporterFile({mesh, CubeObject("b", 10)}) : ExporterFile({CubeObject("a", 0), mesh});
    };
    auto accepted = [](const Bytes& file) {
        uint32_t vertices = 0, faces = 0;
        return Count3ds(file.data(), file.size(), vertices, faces);
    };
    const std::vector<Face>& cube = CubeFaces;
    // Twelve places in all: two objects, two faces and three corners. Index 8 in the first object
    // would name the second cube's first vertex once merged, so a range check on the finished mesh
    // could not see it.
    for (int object = 0; object < 2; ++object)
        for (size_t face : {size_t{0}, cube.size() - 1})
            for (int corner = 0; corner < 3; ++corner) {
                SCOPED_TRACE(testing::Message() << "object " << object << " face " << face << " corner " << corner);
                std::vector<Face> faces = cube;
                // The pointers lead into this round's copy of the faces, so CubeFaces stays whole
                // and the same corner can be set twice, first to 8 and then to 7.
                uint32_t* index[3] = {&faces[face].a, &faces[face].b, &faces[face].c};
                *index[corner] = 8;
                EXPECT_FALSE(accepted(fileWith(object, faces)));
                *index[corner] = 7;  // the last vertex is still inside
                EXPECT_TRUE(accepted(fileWith(object, faces)));
            }
}

TEST(ThreeDsReader, TextStartingWithMmIsTakenForThreeDsAndRefusedLeavingTheMesh) {
    const char text[] = "MM is how this line starts.\n";
    ObjectFile file;
    file.ObjectFileBuffer.assign(text, text + sizeof text - 1);
    file.ObjectFileSize = static_cast<uint32_t>(file.ObjectFileBuffer.size());
    file.ObjectFileKind = DetectObjectKind(file.ObjectFileBuffer);
    EXPECT_EQ(file.ObjectFileKind, ObjectKind::ThreeDS);

    // A mesh that already holds a cube shows whether the refusal touches it; an empty one could
    // not.
    Mesh mesh = Load(ExporterFile({CubeObject("a", 0)}));
    EXPECT_EQ(LoadObject(file, mesh), LoadStatus::Refused);
    ExpectCubes(mesh, 1);
}

TEST(ThreeDsReader, FillStaysInsideTheReservation) {
    Bytes file = ExporterFile({CubeObject("a", 0), CubeObject("b", 10)});
    Mesh mesh;
    // All 24 faces would fit, and only the vertices run short: the second cube needs 16 slots and
    // there are 12. Fill3ds must check both limits before taking an object.
    ASSERT_TRUE(AllocateMesh(mesh, 12, 24));  // room for one cube and a half
    // Taken after the allocation and compared again after the fill, so an array that grew to make
    // room would be noticed.
    const size_t vertexSlots = mesh.VertexArray.size(), faceSlots = mesh.FaceArray.size();
    Fill3ds(file.data(), file.size(), mesh);
    EXPECT_EQ(mesh.VertexArray.size(), vertexSlots);
    EXPECT_EQ(mesh.FaceArray.size(), faceSlots);
    // Whole objects only, so the indices stay inside the vertices.
    ExpectCubes(mesh, 1);
}

TEST(ThreeDsReader, RealFilesGiveTheirTotals) {
    SKIP_WITHOUT_SHARED_MODELS();
    struct Case {
        const char* file;
        uint32_t vertices, faces;
    };
    const Case cases[] = {
        {"fels.3ds", 386, 768},
        {"test1.3ds", 288, 108},
        {"RotatingCube.3DS", 26, 12},
        {"cubes_with_alpha.3DS", 130, 60},
        {"cube_with_diffuse_texture.3DS", 32, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Binary mode matters: where text mode translates line ends, the bytes would change and
        // every chunk length behind them would be off.
        std::ifstream in(SharedModel(c.file), std::ios::binary);
        ASSERT_TRUE(in) << "missing model file";
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t vertices = 0, faces = 0;
        ASSERT_TRUE(Count3ds(bytes.data(), bytes.size(), vertices, faces));
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(faces, c.faces);

        Mesh mesh = Load(bytes);
        EXPECT_EQ(mesh.VertexCount, c.vertices);
        EXPECT_EQ(mesh.FaceCount, c.faces);
        // The totals could be right with the indices wrong, so each corner is checked against the
        // vertex count. ASSERT stops at the first bad face and prints its number.
        for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
            const Face& face = mesh.FaceArray[f];
            ASSERT_TRUE(face.a < mesh.VertexCount && face.b < mesh.VertexCount && face.c < mesh.VertexCount) << f;
        }
    }
}

}  // namespace
