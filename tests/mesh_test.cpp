/*
 * Checks the mesh store and the per-frame vertex buffers: how allocating, resizing and releasing
 * change counts, capacities and contents, and how much room lies past the last record. Most mesh
 * tests start from one numbered mesh, change it, then compare it with the numbers it was built
 * from. MeshFault judges whether the result is consistent, and one test turns this round by
 * damaging sound meshes to prove that MeshFault notices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mesh/mesh.h"

namespace {

// A mesh whose records all differ, so that a lost or moved record shows.
Mesh Numbered(uint32_t vertices, uint32_t faces) {
    Mesh mesh;
    EXPECT_TRUE(AllocateMesh(mesh, vertices, faces));
    for (uint32_t i = 0; i < vertices; ++i) mesh.VertexArray[i] = {float(i), float(i) + 0.5f, -float(i)};
    // The indices wrap at the vertex count, so every face is valid from the start; faces need at
    // least one vertex, or the modulo divides by zero. With 10 vertices face 11 is {1, 2, 3}.
    for (uint32_t f = 0; f < faces; ++f)
        mesh.FaceArray[f] = {uint16_t(f % vertices), uint16_t((f + 1) % vertices), uint16_t((f + 2) % vertices)};
    return mesh;
}

// A null answer means sound; otherwise the text says what is wrong and is printed with the
// failure.
void ExpectSound(const Mesh& mesh) {
    const char* fault = MeshFault(mesh);
    EXPECT_EQ(fault, nullptr) << fault;
}

}  // namespace

TEST(MeshStore, StartsEmptyAndSound) {
    Mesh mesh;
    EXPECT_EQ(mesh.VertexCount, 0);
    EXPECT_EQ(mesh.FaceCount, 0);
    EXPECT_EQ(mesh.vertexCapacity, 0u);
    ExpectSound(mesh);
}

TEST(MeshStore, ResizeKeepsPositionsAndTrianglesAndNeverOutrunsTheArrays) {
    struct Case {
        const char* what;
        uint32_t vertices, faces;
        uint32_t vertexCapacity, faceCapacity;  // after the resize
    };
    // From a mesh of 10 vertices and 12 faces.
    const Case cases[] = {
        {"same counts", 10, 12, 10, 12},
        {"fewer: nothing reserved", 4, 3, 10, 12},
        {"more vertices", 300, 12, 300, 12},
        {"more faces", 10, 5000, 10, 5000},
        {"past 16 bits", 65536, 100000, 65536, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh = Numbered(10, 12);
        // Made nonzero so that the reset to 0 below can be seen.
        mesh.EdgeCount = 5;
        const Vec3* before = mesh.VertexArray.data();
        ASSERT_TRUE(ResizeMesh(mesh, c.vertices, c.faces));
        // A 16-bit count would turn 65536 into 0 here.
        EXPECT_EQ(mesh.VertexCount, c.vertices);
        EXPECT_EQ(mesh.FaceCount, c.faces);
        EXPECT_EQ(mesh.vertexCapacity, c.vertexCapacity);
        EXPECT_EQ(mesh.faceCapacity, c.faceCapacity);
        EXPECT_EQ(mesh.EdgeCount, 0u) << "the edges are stale after any resize";
        // Without growth the storage must stay where it was.
        if (c.vertexCapacity == 10 && c.faceCapacity == 12) {
            EXPECT_EQ(mesh.VertexArray.data(), before);
        }
        // The old records survive; the new ones are zero.
        const Mesh original = Numbered(10, 12);
        // Bounded by the capacity, not the new count: after shrinking to 4 vertices, records 4 to
        // 9 must still be intact.
        for (uint32_t i = 0; i < 10 && i < c.vertexCapacity; ++i)
            EXPECT_EQ(std::memcmp(&mesh.VertexArray[i], &original.VertexArray[i], sizeof(Vec3)), 0) << i;
        for (uint32_t f = 0; f < 12; ++f)
            EXPECT_EQ(std::memcmp(&mesh.FaceArray[f], &original.FaceArray[f], sizeof(Face)), 0) << f;
        // Samples the added vertices: for a capacity of 300 these are 10, 107 and 204.
        for (uint32_t i = 10; i < c.vertexCapacity; i += 97) EXPECT_EQ(mesh.VertexArray[i].x, 0.0f) << i;
        // Every array reaches past the capacity's last record by its spare.
        EXPECT_GE(mesh.VertexArray.size(), c.vertexCapacity + 2u);
        EXPECT_GE(mesh.TexCoords.size(), c.vertexCapacity + 5u);
        EXPECT_GE(mesh.FaceArray.size() * sizeof(Face), c.faceCapacity * sizeof(Face) + 65536);
        // Room for three edges per face, as when no two faces share one.
        EXPECT_GE(mesh.EdgeList.size(), 3u * c.faceCapacity);
        // Shrinking to 4 vertices and 3 faces leaves face 2 as {2, 3, 4}, whose index 4 is out of
        // range, so that case is not expected to be sound.
        if (c.vertices >= 10) ExpectSound(mesh);
    }
}

TEST(MeshStore, RefusesCountsPastTheLimitAndLeavesTheMesh) {
    // Each count goes over alone first, so neither check can hide behind the other. The last pair
    // would wrap if a spare were added in 32 bits: 0xFFFFFFFF + 2 is 1.
    for (auto [vertices, faces] : {std::pair<uint32_t, uint32_t>{MaxMeshCount + 1, 1}, {1, MaxMeshCount + 1},
                                   {0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        Mesh mesh = Numbered(10, 12);
        EXPECT_FALSE(ResizeMesh(mesh, vertices, faces));
        EXPECT_EQ(mesh.VertexCount, 10);
        EXPECT_EQ(mesh.FaceCount, 12);
        EXPECT_EQ(mesh.vertexCapacity, 10u);
        ExpectSound(mesh);
    }
}

TEST(MeshStore, AllocateStartsAfreshSoSwitchingObjectsDoesNotGrow) {
    Mesh mesh = Numbered(40000, 60000);
    ASSERT_TRUE(AllocateMesh(mesh, 4, 4));
    EXPECT_EQ(mesh.vertexCapacity, 4u);
    EXPECT_EQ(mesh.faceCapacity, 4u);
    // Asks the vector for its real storage, since a smaller size alone could still hold the 40000
    // records.
    EXPECT_LT(mesh.VertexArray.capacity(), 100u);
    EXPECT_EQ(mesh.VertexArray[0].x, 0.0f);
    ExpectSound(mesh);

    ReallocateDerived(mesh);
    ReleaseMesh(mesh);
    EXPECT_EQ(mesh.VertexCount, 0);
    EXPECT_TRUE(mesh.VertexArray.empty());
}

TEST(MeshStore, ReallocateDerivedKeepsTheShapeAndZeroesTheRest) {
    Mesh mesh = Numbered(10, 12);
    // Nonzero values go into the derived arrays, so that zeroes afterwards prove they were
    // cleared.
    mesh.VertexNormals[3] = {1, 2, 3};
    mesh.FaceNormals[11] = {4, 5, 6};
    mesh.TexCoords[9] = {7, 8};
    mesh.EdgeList[0] = MakeEdge(1, 2);
    mesh.EdgeCount = 1;
    ReallocateDerived(mesh);
    EXPECT_EQ(mesh.VertexArray[3].y, 3.5f);
    // Face 11 starts at vertex 11 % 10 = 1.
    EXPECT_EQ(mesh.FaceArray[11].a, 1);
    EXPECT_EQ(mesh.VertexNormals[3].z, 0.0f);
    EXPECT_EQ(mesh.FaceNormals[11].x, 0.0f);
    EXPECT_EQ(mesh.TexCoords[9].u, 0);
    EXPECT_EQ(mesh.EdgeCount, 0u);
}

TEST(MeshStore, FaultFindsWhatTheReadersWouldTripOver) {
    struct Case {
        const char* what;
        void (*spoil)(Mesh&);
    };
    const Case cases[] = {
        {"count above capacity", [](Mesh& m) { m.VertexCount = 11; }},
        {"array shorter than its capacity", [](Mesh& m) { m.TexCoords.resize(10); }},
        {"face index at the vertex count", [](Mesh& m) { m.FaceArray[11].c = 10; }},
        {"edge index past the vertices", [](Mesh& m) {
             // Slot 2 counts only once EdgeCount is 3; vertex 40 is far past the last one, 9.
             m.EdgeList[2] = MakeEdge(3, 40);
             m.EdgeCount = 3;
         }},
        {"more edges than the list holds", [](Mesh& m) { m.EdgeCount = static_cast<uint32_t>(m.EdgeList.size()) + 1; }},
    };
    for (const Case& c : cases) {
        Mesh mesh = Numbered(10, 12);
        // Sound before the damage, so a fault found afterwards comes from the spoiling alone.
        ExpectSound(mesh);
        c.spoil(mesh);
        EXPECT_NE(MeshFault(mesh), nullptr) << c.what;
    }
}

TEST(FrameVertices, GrowOnlyWithTheObject) {
    FrameVertices frame;
    ASSERT_TRUE(ReserveFrameVertices(frame, 100));
    EXPECT_EQ(frame.capacity, 100u);
    EXPECT_GE(frame.ScreenVertices.size(), 102u);  // spare records for the 16-byte loads
    EXPECT_GE(frame.RotatedNormals.size(), 100u);
    const Vec3* kept = frame.ScreenVertices.data();
    // A smaller request succeeds but neither shrinks nor moves the buffers.
    ASSERT_TRUE(ReserveFrameVertices(frame, 30));
    EXPECT_EQ(frame.ScreenVertices.data(), kept);
    EXPECT_EQ(frame.capacity, 100u);
    ASSERT_TRUE(ReserveFrameVertices(frame, 65535));
    EXPECT_GE(frame.ScreenVertices.size(), 65537u);
}
