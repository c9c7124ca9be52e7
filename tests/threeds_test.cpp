#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/shared_models.h"
#include "formats/object.h"
#include "formats/threeds.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void PutFloat(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}

// A chunk: header, own data, then the sub-chunks.
Bytes Chunk(uint16_t id, const Bytes& data, const std::vector<Bytes>& children = {}) {
    Bytes b;
    size_t length = 6 + data.size();
    for (const Bytes& c : children) length += c.size();
    Put16(b, id);
    Put32(b, static_cast<uint32_t>(length));
    b.insert(b.end(), data.begin(), data.end());
    for (const Bytes& c : children) b.insert(b.end(), c.begin(), c.end());
    return b;
}

Bytes Name(const char* name) { return Bytes(name, name + std::strlen(name) + 1); }

// A chunk none of the reader's identifiers, with some content.
Bytes Foreign(uint16_t id = 0xA000) { return Chunk(id, {1, 2, 3, 0x40, 0x4D}); }

// Cube corners: bit 0 of the index is x, bit 1 y, bit 2 z; every position
// differs from object to object by `shift` in x.
Bytes CubeVertices(float shift) {
    Bytes data;
    Put16(data, 8);
    for (int i = 0; i < 8; ++i) {
        PutFloat(data, static_cast<float>(i & 1) + shift);
        PutFloat(data, static_cast<float>((i >> 1) & 1));
        PutFloat(data, static_cast<float>((i >> 2) & 1));
    }
    return Chunk(0x4110, data);
}

const Face CubeFaces[12] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};

Bytes FaceList(const std::vector<Face>& faces, const std::vector<Bytes>& children = {}) {
    Bytes data;
    Put16(data, static_cast<uint16_t>(faces.size()));
    for (const Face& f : faces) {
        Put16(data, f.a);
        Put16(data, f.b);
        Put16(data, f.c);
        Put16(data, 0x0007);  // edge-visibility flags, ignored
    }
    return Chunk(0x4120, data, children);
}

Bytes CubeFaceList(const std::vector<Bytes>& children = {}) {
    return FaceList(std::vector<Face>(std::begin(CubeFaces), std::end(CubeFaces)), children);
}

Bytes Object(const char* name, const std::vector<Bytes>& children) { return Chunk(0x4000, Name(name), children); }
Bytes TriMesh(const std::vector<Bytes>& children) { return Chunk(0x4100, {}, children); }
Bytes CubeObject(const char* name, float shift) {
    return Object(name, {TriMesh({CubeVertices(shift), CubeFaceList()})});
}

// Main chunk with a version chunk and the editor data holding `objects`.
Bytes File(const std::vector<Bytes>& objects, const std::vector<Bytes>& behindEditor = {}) {
    Bytes version;
    Put32(version, 3);
    std::vector<Bytes> main = {Chunk(0x0002, version), Chunk(0x3D3D, {}, objects)};
    main.insert(main.end(), behindEditor.begin(), behindEditor.end());
    return Chunk(0x4D4D, {}, main);
}

Mesh Load(const Bytes& bytes, LoadStatus expected = LoadStatus::Ok) {
    ObjectFile file;
    file.ObjectFileBuffer = bytes;
    file.ObjectFileSize = static_cast<uint32_t>(bytes.size());
    file.ObjectFileKind = DetectObjectKind(bytes);
    Mesh mesh;
    EXPECT_EQ(LoadObject(file, mesh), expected);
    return mesh;
}

void ExpectCubes(const Mesh& mesh, int cubes) {
    ASSERT_EQ(mesh.VertexCount, 8 * cubes);
    ASSERT_EQ(mesh.FaceCount, 12 * cubes);
    for (int c = 0; c < cubes; ++c) {
        for (int i = 0; i < 8; ++i) {
            const Vec3& v = mesh.VertexArray[8 * c + i];
            EXPECT_EQ(v.x, static_cast<float>(i & 1) + c * 10.0f) << "cube " << c << " vertex " << i;
            EXPECT_EQ(v.y, static_cast<float>((i >> 1) & 1));
            EXPECT_EQ(v.z, static_cast<float>((i >> 2) & 1));
        }
        for (int f = 0; f < 12; ++f) {
            const Face& got = mesh.FaceArray[12 * c + f];
            EXPECT_EQ(got.a, CubeFaces[f].a + 8 * c) << "cube " << c << " face " << f;
            EXPECT_EQ(got.b, CubeFaces[f].b + 8 * c);
            EXPECT_EQ(got.c, CubeFaces[f].c + 8 * c);
        }
    }
}

TEST(ThreeDsReader, MergesObjectsInFileOrderWithVertexOffset) {
    Bytes file = File({CubeObject("first", 0), CubeObject("second", 10)});
    uint32_t vertices = 0, faces = 0;
    ASSERT_TRUE(Count3ds(file.data(), file.size(), vertices, faces));
    EXPECT_EQ(vertices, 16u);
    EXPECT_EQ(faces, 24u);
    ExpectCubes(Load(file), 2);
}

TEST(ThreeDsReader, StepsOverForeignChunksWherever) {
    struct Case {
        const char* where;
        Bytes file;
    };
    const Case cases[] = {
        {"in the main chunk before the editor data",
         Chunk(0x4D4D, {}, {Foreign(), Chunk(0x3D3D, {}, {CubeObject("a", 0), CubeObject("b", 10)})})},
        {"in the editor data before the first object",
         File({Foreign(0x3D3E), Foreign(0xAFFF), CubeObject("a", 0), CubeObject("b", 10)})},
        {"in the object and mesh before the lists",
         File({Object("a", {Foreign(0x4010), TriMesh({Foreign(0x4160), CubeVertices(0), CubeFaceList()})}),
               CubeObject("b", 10)})},
        {"between the vertex and the face list",
         File({Object("a", {TriMesh({CubeVertices(0), Foreign(0x4140), Foreign(0x4160), CubeFaceList()})}),
               CubeObject("b", 10)})},
        {"behind the face records and behind the face list",
         File({Object("a", {TriMesh({CubeVertices(0), CubeFaceList({Foreign(0x4130), Foreign(0x4150)}),
                                     Foreign(0x4170)}),
                            Foreign(0x4700)}),
               Foreign(0xAFFF), CubeObject("b", 10)})},
        {"behind the editor data", File({CubeObject("a", 0), CubeObject("b", 10)}, {Foreign(0xB000)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ExpectCubes(Load(c.file), 2);
    }
}

TEST(ThreeDsReader, PassesOverObjectsWithoutAWholeMesh) {
    struct Case {
        const char* what;
        Bytes object;
    };
    const Case cases[] = {
        {"camera", Object("Camera01", {Chunk(0x4700, Bytes(32, 0))})},
        {"light", Object("Light01", {Chunk(0x4600, Bytes(12, 0), {Foreign(0x4610)})})},
        {"mesh without a vertex list", Object("a", {TriMesh({CubeFaceList()})})},
        {"mesh without a face list", Object("a", {TriMesh({CubeVertices(5)}), Foreign()})},
        {"face list before the vertex list", Object("a", {TriMesh({CubeFaceList(), CubeVertices(5)})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectCubes(Load(File({CubeObject("a", 0), c.object, CubeObject("b", 10)})), 2);
        ExpectCubes(Load(File({c.object, CubeObject("a", 0)})), 1);
    }
}

TEST(ThreeDsReader, DamagedChunkEndsTheWalkThere) {
    Bytes good = File({CubeObject("a", 0), CubeObject("b", 10)});
    // Offsets in `good`: the second object starts behind the first one.
    const size_t second = good.size() - CubeObject("b", 10).size();
    const size_t secondVertexList = second + 6 + 2 + 6;
    struct Case {
        const char* what;
        size_t at;
        uint32_t length;
    };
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
        std::memcpy(&file[c.at + 2], &c.length, 4);
        ExpectCubes(Load(file), 1);
    }

    // Vertex records running past their chunk.
    Bytes file = good;
    file[secondVertexList + 6] = 9;
    ExpectCubes(Load(file), 1);
}

TEST(ThreeDsReader, Refusals) {
    Bytes good = File({CubeObject("a", 0), CubeObject("b", 10)});
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes shortMain = good;
    shortMain[2] -= 1;
    // Index 8 would be valid in the merged mesh but not in its own object.
    std::vector<Face> wrongFaces(std::begin(CubeFaces), std::end(CubeFaces));
    wrongFaces[5].c = 8;
    Bytes badIndex = File({CubeObject("a", 0), Object("b", {TriMesh({CubeVertices(10), FaceList(wrongFaces)})})});
    // Main, version and editor headers, the first object, the second's
    // headers and name, its vertices, then five face records.
    const size_t badIndexAt = 22 + CubeObject("a", 0).size() + 6 + 2 + 6 + CubeVertices(10).size() + 8 + 5 * 8;
    // A damaged chunk before any triangle leaves nothing to show.
    Bytes brokenFirst = good;
    brokenFirst[16 + 6 + 2] = 3;

    // Totals just beyond the 16-bit counts, each object within them.
    auto big = [](uint16_t vertices, uint16_t faceCount) {
        Bytes v;
        Put16(v, vertices);
        v.resize(v.size() + 12 * size_t{vertices});
        return Object("big", {TriMesh({Chunk(0x4110, v), FaceList(std::vector<Face>(faceCount, Face{0, 1, 2}))})});
    };
    Bytes tooManyVertices = File({big(40000, 1), big(25536, 1)});
    Bytes tooManyFaces = File({big(3, 40000), big(3, 25536)});
    Bytes justFits = File({big(40000, 40000), big(25535, 25535)});

    const char* const noTriangle = "a 3DS file without a single triangle";
    struct Case {
        const char* what;
        Bytes file;
        std::string reason;  // the start of what the user is told
    };
    const Case cases[] = {
        {"empty file", {}, "not a 3DS file"},
        {"shorter than a header", {0x4D, 0x4D, 5, 0, 0}, "damaged at byte 0: 5 bytes"},
        {"bytes behind the main chunk", trailing,
         "damaged at byte 2: the main chunk claims " + std::to_string(good.size()) + " bytes, the file holds " +
             std::to_string(trailing.size())},
        {"main chunk shorter than the file", shortMain, "damaged at byte 2: the main chunk claims"},
        {"no editor data", Chunk(0x4D4D, {}, {Foreign()}), noTriangle},
        {"no triangle", File({Object("Camera01", {Chunk(0x4700, Bytes(32, 0))})}), noTriangle},
        {"vertices but no triangle", File({Object("a", {TriMesh({CubeVertices(0), FaceList({})})})}), noTriangle},
        {"face index beyond its object", badIndex,
         "a face naming a vertex that does not exist (the face at byte " +
             std::to_string(badIndexAt) + " names vertex 8 of an object with 8 vertices)"},
        {"damaged before the first object", brokenFirst, "damaged at byte 22"},
        {"more than 65535 vertices", tooManyVertices, "more than 65535 vertices or faces (65536 vertices, 2 faces)"},
        {"more than 65535 faces", tooManyFaces, "more than 65535 vertices or faces (6 vertices, 65536 faces)"},
        {"text starting with MM", [] {
             const char text[] = "MMXXIV was a year.\nNothing else here.\n";
             return Bytes(text, text + sizeof text - 1);
         }(), "damaged at byte 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t vertices = 1, faces = 1;
        std::string reason;
        EXPECT_FALSE(Count3ds(c.file.data(), c.file.size(), vertices, faces, &reason));
        EXPECT_EQ(vertices, 0u);
        EXPECT_EQ(faces, 0u);
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
    }

    uint32_t vertices = 0, faces = 0;
    EXPECT_TRUE(Count3ds(justFits.data(), justFits.size(), vertices, faces));
    EXPECT_EQ(vertices, 65535u);
    EXPECT_EQ(faces, 65535u);
}

// An index one past its object's last vertex, in each corner of the first
// and the last face of either object: the merged mesh would give most of
// them a vertex, just not the right one, so only the check can tell.
TEST(ThreeDsReader, IndexOnePastItsObjectIsRefusedWhereverItStands) {
    auto fileWith = [](int object, const std::vector<Face>& faces) {
        Bytes mesh = Object("edited", {TriMesh({CubeVertices(10.0f * object), FaceList(faces)})});
        return object == 0 ? File({mesh, CubeObject("b", 10)}) : File({CubeObject("a", 0), mesh});
    };
    auto accepted = [](const Bytes& file) {
        uint32_t vertices = 0, faces = 0;
        return Count3ds(file.data(), file.size(), vertices, faces);
    };
    const std::vector<Face> cube(std::begin(CubeFaces), std::end(CubeFaces));
    for (int object = 0; object < 2; ++object)
        for (size_t face : {size_t{0}, cube.size() - 1})
            for (int corner = 0; corner < 3; ++corner) {
                SCOPED_TRACE(testing::Message() << "object " << object << " face " << face << " corner " << corner);
                std::vector<Face> faces = cube;
                uint16_t* index[3] = {&faces[face].a, &faces[face].b, &faces[face].c};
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

    Mesh mesh = Load(File({CubeObject("a", 0)}));
    EXPECT_EQ(LoadObject(file, mesh), LoadStatus::Refused);
    ExpectCubes(mesh, 1);
}

TEST(ThreeDsReader, FillStaysInsideTheReservation) {
    Bytes file = File({CubeObject("a", 0), CubeObject("b", 10)});
    Mesh mesh;
    ASSERT_TRUE(AllocateMesh(mesh, 12, 24));  // room for one cube and a half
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
        std::ifstream in(SharedModel(c.file), std::ios::binary);
        ASSERT_TRUE(in) << "missing model file";
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t vertices = 0, faces = 0;
        ASSERT_TRUE(Count3ds(bytes.data(), bytes.size(), vertices, faces));
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(faces, c.faces);

        Mesh mesh = Load(bytes);
        EXPECT_EQ(mesh.VertexCount, c.vertices);
        EXPECT_EQ(mesh.FaceCount, c.faces);
        for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
            const Face& face = mesh.FaceArray[f];
            ASSERT_TRUE(face.a < mesh.VertexCount && face.b < mesh.VertexCount && face.c < mesh.VertexCount) << f;
        }
    }
}

}  // namespace
