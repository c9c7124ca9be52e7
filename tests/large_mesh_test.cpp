// Meshes past 16-bit counts through the saves, the readers and the pick
// buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "formats/asc.h"
#include "formats/chunks.h"
#include "formats/exchange.h"
#include "formats/threeds.h"
#include "modelling/mesh_edit.h"

namespace {

// A strip of rows x 2 quads: every vertex but the strip's ends shared by
// six triangles; positions distinct and exact in both files.
struct Strip {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

Strip MakeStrip(uint32_t columns) {
    Strip s;
    for (uint32_t i = 0; i < columns; ++i)
        for (uint32_t r = 0; r < 3; ++r) s.vertices.push_back({static_cast<float>(i), static_cast<float>(r), 0.5f});
    for (uint32_t i = 0; i + 1 < columns; ++i) {
        for (uint32_t r = 0; r < 2; ++r) {
            const uint32_t a = 3 * i + r, b = a + 3;
            s.faces.push_back({a, b, a + 1});
            s.faces.push_back({a + 1, b, b + 1});
        }
    }
    return s;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each mesh object's vertex and face counts, in file order, from the flat
// layout our writer gives: object, mesh, vertex list, face list.
std::vector<std::pair<uint32_t, uint32_t>> ObjectCounts(const std::vector<uint8_t>& file) {
    std::vector<std::pair<uint32_t, uint32_t>> counts;
    for (size_t at = 0; at + 8 <= file.size(); ++at) {
        if (Read16(&file[at]) != VertexChunk) continue;
        const uint32_t vertices = Read16(&file[at + 6]);
        const size_t faceList = at + 8 + 12 * static_cast<size_t>(vertices);
        if (faceList + 8 > file.size() || Read16(&file[faceList]) != FaceChunk) continue;
        counts.emplace_back(vertices, Read16(&file[faceList + 6]));
        at = faceList + 8 + 8 * static_cast<size_t>(Read16(&file[faceList + 6])) - 1;
    }
    return counts;
}

// The triangles as corner positions, for files that renumber vertices.
std::vector<std::array<float, 9>> Corners(const Vec3* vertices, const Face* faces, size_t count) {
    std::vector<std::array<float, 9>> out;
    for (size_t f = 0; f < count; ++f) {
        std::array<float, 9> c;
        const uint32_t index[3] = {faces[f].a, faces[f].b, faces[f].c};
        for (int k = 0; k < 3; ++k) {
            c[3 * k] = vertices[index[k]].x;
            c[3 * k + 1] = vertices[index[k]].y;
            c[3 * k + 2] = vertices[index[k]].z;
        }
        out.push_back(c);
    }
    return out;
}

TEST(LargeMesh, ThreeDsSaveSplitsIntoObjectsThatLoadBackWhole) {
    const Strip strip = MakeStrip(40000);  // 120,000 vertices, 159,996 faces
    std::vector<uint8_t> file;
    ThreeDsImage(strip.vertices, strip.faces, file);
    const auto counts = ObjectCounts(file);
    ASSERT_GE(counts.size(), 3u);
    uint64_t faces = 0, vertices = 0;
    for (const auto& [v, f] : counts) {
        EXPECT_LE(v, 65535u);
        EXPECT_LE(f, 65535u);
        vertices += v;
        faces += f;
    }
    EXPECT_EQ(faces, strip.faces.size());
    // Only the vertices along a cut are repeated: a few per cut.
    EXPECT_LE(vertices, strip.vertices.size() + 6 * (counts.size() - 1));

    uint32_t v = 0, f = 0;
    std::string reason;
    ASSERT_TRUE(Count3ds(file.data(), file.size(), v, f, &reason)) << reason;
    Mesh mesh;
    ASSERT_TRUE(AllocateMesh(mesh, v, f));
    Fill3ds(file.data(), file.size(), mesh);
    ASSERT_EQ(mesh.FaceCount, strip.faces.size());
    EXPECT_EQ(MeshFault(mesh), nullptr);
    EXPECT_EQ(Corners(mesh.VertexArray.data(), mesh.FaceArray.data(), mesh.FaceCount),
              Corners(strip.vertices.data(), strip.faces.data(), strip.faces.size()));

    // Within 16 bits the file is one unnamed object, as always.
    const Strip small = MakeStrip(100);
    ThreeDsImage(small.vertices, small.faces, file);
    EXPECT_EQ(ObjectCounts(file), (std::vector<std::pair<uint32_t, uint32_t>>{{300, 396}}));
}

TEST(LargeMesh, AscSaveIsWholeAndReadsBack) {
    const Strip strip = MakeStrip(25000);  // 75,000 vertices
    std::string text;
    ASSERT_TRUE(AscText(strip.vertices, strip.faces, text));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t v = 0, f = 0;
    ASSERT_TRUE(CountAsc(bytes, text.size(), v, f));
    EXPECT_EQ(v, strip.vertices.size());
    Mesh mesh;
    ASSERT_TRUE(AllocateMesh(mesh, v, f));
    std::string reason;
    ASSERT_TRUE(FillAsc(bytes, text.size(), mesh, &reason)) << reason;
    EXPECT_EQ(0, std::memcmp(mesh.FaceArray.data(), strip.faces.data(), sizeof(Face) * strip.faces.size()));
    EXPECT_EQ(0, std::memcmp(mesh.VertexArray.data(), strip.vertices.data(), sizeof(Vec3) * strip.vertices.size()));
}

TEST(LargeMesh, GltfIndicesWidenOnlyPastSixteenBits) {
    for (const auto& [columns, type] : {std::pair<uint32_t, const char*>{100, "5123"}, {25000, "5125"}}) {
        const Strip strip = MakeStrip(columns);
        const std::vector<uint8_t> file = EncodeExchange(ExchangeFormat::Gltf, strip.vertices, strip.faces);
        const std::string json(file.begin(), file.end());
        EXPECT_NE(json.find(std::string("\"componentType\":") + type + ",\"count\":" +
                            std::to_string(3 * strip.faces.size())),
                  std::string::npos)
            << columns;
    }
}

// Handles of vertices, edges and faces past 16 bits pick their own numbers.
TEST(LargeMesh, PickEntriesHoldNumbersPastSixteenBits) {
    const int width = 60, height = 40;
    std::vector<Vec3> screen(200000, Vec3{-100, -100, 0});
    screen[70000] = {20, 20, 0};
    screen[131072] = {26, 20, 0};
    screen[199999] = {20, 26, 0};
    const Face face = {70000, 131072, 199999};
    struct Case {
        EditMode mode;
        int x, y;
        EditSelection want;
    };
    EditSelection vertex, edge, triangle;
    vertex.vertex = 70001;
    // The three edges' centres share a cell of the view: the last one shows.
    edge.edge[0] = 200000;
    edge.edge[1] = 70000;
    triangle.face[0] = 70000;
    triangle.face[1] = 131072;
    triangle.face[2] = 199999;
    const Case cases[] = {{EditMode::Vertex, 20, 20, vertex}, {EditMode::Edge, 20, 23, edge}, {EditMode::Face, 22, 22, triangle}};
    for (const Case& c : cases) {
        std::vector<uint32_t> image(width * height, 0);
        std::vector<uint8_t> pick(12 * width * height, 0xFF);
        const PickTarget target{image.data(), pick.data(), width, height};
        DrawEditOverlay(target, c.mode, screen.data(), &face, 1, screen.size());
        const int bytes = PickEntryBytes(c.mode, false);
        EditSelection s;
        ASSERT_TRUE(EditPress(s, target, bytes, c.x, c.y)) << static_cast<int>(c.mode);
        EXPECT_EQ(s.vertex, c.want.vertex);
        EXPECT_EQ(std::vector<uint32_t>(s.face, s.face + 3), std::vector<uint32_t>(c.want.face, c.want.face + 3));
        EXPECT_EQ(std::vector<uint32_t>(s.edge, s.edge + 2), std::vector<uint32_t>(c.want.edge, c.want.edge + 2));
        EXPECT_FALSE(EditPress(s, target, bytes, 50, 35));
    }
}

}  // namespace

namespace {

// Past 16 bits a 12 x 12 cell of the view shows one handle: the nearest
// element's.
TEST(LargeMesh, OverlayShowsTheNearestElementPerCell) {
    const int width = 60, height = 40;
    std::vector<Vec3> screen(70000, Vec3{-100, -100, 0});
    // Three vertices in one cell, the middle one nearest; one alone elsewhere.
    screen[100] = {13, 13, 5};
    screen[200] = {14, 13, -2};
    screen[300] = {13, 14, 1};
    screen[400] = {40, 30, 9};
    std::vector<uint32_t> image(width * height, 0);
    std::vector<uint8_t> pick(12 * width * height, 0xFF);
    const PickTarget target{image.data(), pick.data(), width, height};
    DrawEditOverlay(target, EditMode::Vertex, screen.data(), nullptr, 0, screen.size());
    EditSelection s;
    ASSERT_TRUE(EditPress(s, target, 4, 13, 13));
    EXPECT_EQ(s.vertex, 201u);
    ASSERT_TRUE(EditPress(s, target, 4, 40, 30));
    EXPECT_EQ(s.vertex, 401u);
    // Two handles of 6 x 6, apart.
    EXPECT_EQ(std::count(image.begin(), image.end(), 0x00FFFF00u), 72);
}

}  // namespace
