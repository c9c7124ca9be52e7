/*
 * Checks the data computed from a mesh's points and triangles: face and vertex normals, the edge
 * list, normalised positions and texture coordinates. Slow reference scans define the exact
 * answer, including the order of additions and of edges, and random meshes are run through both
 * versions. Small meshes worked out by hand cover orientation, rounding, saturation and degenerate
 * input. Vertex normals are built from the stored face normals, so tests fill or compute those
 * first; the last test runs the whole rebuild on a cube.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "mesh/derived.h"
#include "mesh/vecmath.h"

namespace {

// Only positions and faces are filled in; normals, edges and texture coordinates wait for the
// function under test. The check is an EXPECT because ASSERT cannot be used in a function that
// returns a value.
Mesh MakeMesh(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    Mesh mesh;
    EXPECT_TRUE(AllocateMesh(mesh, static_cast<uint32_t>(vertices.size()), static_cast<uint32_t>(faces.size())));
    std::copy(vertices.begin(), vertices.end(), mesh.VertexArray.begin());
    std::copy(faces.begin(), faces.end(), mesh.FaceArray.begin());
    return mesh;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts two NaNs with the same bits.
bool SameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

// The plain scans: every triangle visited for every vertex, every stored
// edge searched for every new one.
std::vector<Vec3> ReferenceVertexNormals(const Mesh& mesh) {
    std::vector<Vec3> out(mesh.VertexCount);
    for (uint32_t v = 0; v < mesh.VertexCount; ++v) {
        Vec3 sum = {0, 0, 0};
        uint32_t count = 0;
        for (uint32_t i = 0; i < mesh.FaceCount; ++i) {
            const Face& f = mesh.FaceArray[i];
            // One test over the three slots adds a face once, even if it names the vertex twice.
            if (f.a != v && f.b != v && f.c != v) continue;
            const Vec3& n = mesh.FaceNormals[i];
            // Faces are added in ascending order. Float addition depends on order, so this
            // sequence is part of the expected bits.
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
            ++count;
        }
        // Without this, a vertex in no triangle would be divided 0 / 0 and become NaN.
        if (count == 0) {
            out[v] = {0, 0, 0};
            continue;
        }
        // Dividing by the count does not change the direction, but it does affect rounding, and
        // the test asks for equal bits.
        float k = static_cast<float>(count);
        Vec3 n = {sum.x / k, sum.y / k, sum.z / k};
        Normalise3(n);
        out[v] = n;
    }
    return out;
}

// Keeps each edge as it was first met. Face {4, 4, 5} stores 4-4 and 4-5, then drops 5-4 as the
// reverse of 4-5; an edge from a vertex to itself is kept like the others.
std::vector<Edge> ReferenceEdgeList(const Mesh& mesh) {
    std::vector<Edge> list;
    auto add = [&](uint16_t p, uint16_t q) {
        for (Edge e : list)
            if ((EdgeFirst(e) == p && EdgeSecond(e) == q) || (EdgeFirst(e) == q && EdgeSecond(e) == p)) return;
        list.push_back(MakeEdge(p, q));
    };
    for (uint32_t i = 0; i < mesh.FaceCount; ++i) {
        const Face& f = mesh.FaceArray[i];
        // The order a-b, b-c, c-a within ascending faces fixes the sequence the real builder must
        // give.
        add(f.a, f.b);
        add(f.b, f.c);
        add(f.c, f.a);
    }
    return list;
}

std::vector<Edge> EdgesOf(const Mesh& mesh) {
    // Entries past EdgeCount are not part of the list and are left out.
    return std::vector<Edge>(mesh.EdgeList.begin(), mesh.EdgeList.begin() + mesh.EdgeCount);
}

// Indices drawn from a small pool so that vertices repeat within triangles
// and edges come back in both orientations; the pool's offset reaches the
// top of the index range.
Mesh RandomMesh(std::mt19937& random, uint32_t vertexCount, uint32_t faceCount, uint32_t pool) {
    std::uniform_real_distribution<float> coordinate(-5, 5);
    // The bounds are inclusive, hence pool - 1. The pool must be at least 1 and no larger than
    // vertexCount, or base below would wrap.
    std::uniform_int_distribution<uint32_t> pick(0, pool - 1);
    std::vector<Vec3> vertices(vertexCount);
    // Values in braces are evaluated left to right, so the draws go to x, y and z in a fixed
    // order.
    for (Vec3& p : vertices) p = {coordinate(random), coordinate(random), coordinate(random)};
    // With 65535 vertices and a pool of 40, base is 65495 and the indices run from 65495 to 65534,
    // which still fits 16 bits.
    uint32_t base = vertexCount - pool;
    std::vector<Face> faces(faceCount);
    for (Face& f : faces)
        f = {static_cast<uint16_t>(base + pick(random)), static_cast<uint16_t>(base + pick(random)),
             static_cast<uint16_t>(base + pick(random))};
    return MakeMesh(vertices, faces);
}

}  // namespace

TEST(VertexNormals, MatchTheTriangleScanBitForBit) {
    std::mt19937 random(7);
    // The rows stress different things: 400 faces crowded on 6 vertices, sparse sharing, the top
    // of the index range, and 3 faces that leave at least 491 of 500 vertices unused. The
    // generator runs on from row to row, so changing one changes the meshes after it.
    struct Case {
        uint32_t vertices, faces, pool;
    } cases[] = {{10, 400, 6}, {3000, 5000, 3000}, {65535, 500, 40}, {500, 3, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.faces << " faces");
        Mesh mesh = RandomMesh(random, c.vertices, c.faces, c.pool);
        // Unrelated face normals make a wrong count or order show in the result.
        std::uniform_real_distribution<float> component(-1, 1);
        for (uint32_t i = 0; i < c.faces; ++i)
            mesh.FaceNormals[i] = {component(random), component(random), component(random)};
        std::vector<Vec3> expected = ReferenceVertexNormals(mesh);
        ComputeVertexNormals(mesh);
        // All mismatches are counted but only the first five are printed.
        int mismatches = 0;
        for (uint32_t v = 0; v < c.vertices; ++v)
            if (!SameBits(mesh.VertexNormals[v], expected[v]) && ++mismatches <= 5)
                ADD_FAILURE() << "vertex " << v << ": " << mesh.VertexNormals[v].x << " vs " << expected[v].x;
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(VertexNormals, TriangleNamingAVertexTwiceCountsOnce) {
    // The repeated index stands in slots a and b, then a and c, then b and c.
    for (Face twice : {Face{0, 0, 1}, Face{0, 1, 0}, Face{1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << twice.a << twice.b << twice.c);
        Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, twice});
        // Normals are set by hand because a triangle with a repeated corner has a computed normal
        // of zero, which would hide a double count.
        mesh.FaceNormals[0] = {1, 0, 0};
        mesh.FaceNormals[1] = {0, 0, 1};
        ComputeVertexNormals(mesh);
        // Counted twice, vertex 0 would lean towards z: (1, 0, 2) / 3.
        float h = std::sqrt(0.5f);
        EXPECT_NEAR(mesh.VertexNormals[0].x, h, 1e-3f);
        EXPECT_NEAR(mesh.VertexNormals[0].z, h, 1e-3f);
        EXPECT_NEAR(mesh.VertexNormals[2].x, 1, 1e-3f);
    }
}

TEST(VertexNormals, UnusedVertexAndCancellingFacesGiveZero) {
    // Vertex 3 is in no triangle; the two faces over 0, 1, 2 face opposite ways.
    Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}, {0, 2, 1}});
    ComputeFaceNormals(mesh);
    ComputeVertexNormals(mesh);
    // The bit comparison demands positive zeros; NaN from normalising a zero sum would fail too.
    for (int v = 0; v < 4; ++v) EXPECT_TRUE(SameBits(mesh.VertexNormals[v], {0, 0, 0})) << "vertex " << v;
}

TEST(FaceNormals, OrientationFollowsTheSlotOrder) {
    Mesh mesh = MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {4, 0, 0}},
                         {{0, 1, 2}, {0, 2, 1}, {0, 1, 3}, {1, 1, 2}});
    ComputeFaceNormals(mesh);
    // Face 0 gives (2,0,0) x (0,3,0) = (0,0,6), hence +z, and swapping two corners flips it. Face
    // 2 has its corners on one line and face 3 repeats a corner: both have no area and must give
    // zero.
    struct Case {
        int face;
        Vec3 normal;
    } cases[] = {{0, {0, 0, 1}}, {1, {0, 0, -1}}, {2, {0, 0, 0}}, {3, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face);
        EXPECT_NEAR(mesh.FaceNormals[c.face].x, c.normal.x, 1e-3f);
        EXPECT_NEAR(mesh.FaceNormals[c.face].y, c.normal.y, 1e-3f);
        EXPECT_NEAR(mesh.FaceNormals[c.face].z, c.normal.z, 1e-3f);
    }
}

TEST(EdgeList, MatchesTheLinearSearchExactly) {
    std::mt19937 random(11);
    // Eight vertices allow at most 28 edges plus 8 from a vertex to itself, so the first row's 900
    // sides are nearly all repeats.
    struct Case {
        uint32_t vertices, faces, pool;
    } cases[] = {{8, 300, 8}, {4000, 3000, 4000}, {65535, 3000, 60}, {3, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.faces << " faces");
        Mesh mesh = RandomMesh(random, c.vertices, c.faces, c.pool);
        std::vector<Edge> expected = ReferenceEdgeList(mesh);
        BuildEdgeList(mesh);
        // Comparing the vectors checks the count, the order and the stored direction at once.
        EXPECT_EQ(EdgesOf(mesh), expected);
    }
}

TEST(EdgeList, SharedEdgesOnceInFirstOrientation) {
    // Twelve sides make six edges: the first face adds three, the second two, the third only 2-3
    // and the last none.
    Mesh tetrahedron = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
    BuildEdgeList(tetrahedron);
    EXPECT_EQ(EdgesOf(tetrahedron), (std::vector<Edge>{MakeEdge(0, 2), MakeEdge(2, 1), MakeEdge(1, 0), MakeEdge(1, 3),
                                                      MakeEdge(3, 0), MakeEdge(2, 3)}));

    Mesh single = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    BuildEdgeList(single);
    EXPECT_EQ(EdgesOf(single), (std::vector<Edge>{MakeEdge(0, 1), MakeEdge(1, 2), MakeEdge(2, 0)}));

    // A rebuild starts afresh.
    BuildEdgeList(single);
    EXPECT_EQ(single.EdgeCount, 3u);
}

TEST(Normalisation, CubeFromZeroToTenFillsTheUnitCube) {
    std::vector<Vec3> cube;
    // Bits 0, 1 and 2 of i select the high x, y and z: corner 5 is (10, 0, 10).
    for (int i = 0; i < 8; ++i) cube.push_back({i & 1 ? 10.0f : 0.0f, i & 2 ? 10.0f : 0.0f, i & 4 ? 10.0f : 0.0f});
    NormaliseVertices(cube.data(), cube.size());
    const float tolerance = 1.5f / 4096;
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(cube[i].x, i & 1 ? 1 : -1, tolerance) << "corner " << i;
        EXPECT_NEAR(cube[i].y, i & 2 ? 1 : -1, tolerance) << "corner " << i;
        EXPECT_NEAR(cube[i].z, i & 4 ? 1 : -1, tolerance) << "corner " << i;
    }
}

TEST(Normalisation, FlatObjectKeepsProportionsAndZeroThickness) {
    Vec3 points[] = {{0, 0, 5}, {4, 0, 5}, {4, 2, 5}, {1, 1, 5}};
    NormaliseVertices(points, 4);
    const float tolerance = 1.5f / 4096;
    // The box is 4 by 2 by 0 around (2, 1, 5). One scale serves all axes, half the longest side:
    // (1, 1, 5) becomes (-0.5, 0, 0).
    Vec3 expected[] = {{-1, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {-0.5f, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, tolerance) << "point " << i;
        EXPECT_NEAR(points[i].y, expected[i].y, tolerance) << "point " << i;
        EXPECT_EQ(points[i].z, 0.0f) << "point " << i;
    }
}

TEST(Normalisation, PointsAllEqualStayCentredAndFinite) {
    // All extents are zero here, so scaling by the largest one would divide by zero.
    Vec3 points[] = {{3, -2, 7}, {3, -2, 7}, {3, -2, 7}};
    NormaliseVertices(points, 3);
    for (const Vec3& p : points) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
}

TEST(TexCoords, PlanarMappingsPickTheirAxes) {
    // x = 0.5, y = -0.5, z = 0.25 map to 384, 128 and 320.
    Mesh mesh = MakeMesh({{-1, -1, 0.3f}, {1, 1, -0.7f}, {0, 0, 0}, {0.5f, -0.5f, 0.25f}}, {{0, 1, 2}});
    // Only the last vertex tells x from y, since they are equal in the others. There PlanarXZ
    // expects u = 128, from y = -0.5, and v = 320, from z; PlanarYZ expects the same two swapped.
    struct Case {
        TexMapping mapping;
        TexCoord expected[4];
    } cases[] = {
        {TexMapping::PlanarXY, {{0, 0}, {512, 512}, {256, 256}, {384, 128}}},
        {TexMapping::PlanarXZ, {{0, 333}, {512, 77}, {256, 256}, {128, 320}}},
        {TexMapping::PlanarYZ, {{333, 0}, {77, 512}, {256, 256}, {320, 128}}},
    };
    for (const Case& c : cases) {
        ComputeTexCoords(mesh, c.mapping);
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(testing::Message() << "mapping " << int(c.mapping) << " vertex " << v);
            EXPECT_EQ(mesh.TexCoords[v].u, c.expected[v].u);
            EXPECT_EQ(mesh.TexCoords[v].v, c.expected[v].v);
        }
    }
}

TEST(TexCoords, HalvesRoundToEven) {
    // 256x + 256 = 256.5, 257.5, 255.5, 254.5.
    Mesh mesh = MakeMesh({{1.0f / 512, 3.0f / 512, 0}, {-1.0f / 512, -3.0f / 512, 0}}, {{0, 1, 0}});
    ComputeTexCoords(mesh, TexMapping::PlanarXY);
    EXPECT_EQ(mesh.TexCoords[0].u, 256);
    EXPECT_EQ(mesh.TexCoords[0].v, 258);
    EXPECT_EQ(mesh.TexCoords[1].u, 256);
    EXPECT_EQ(mesh.TexCoords[1].v, 254);
}

TEST(TexCoords, SphericalAxisPoints) {
    // A quarter turn is 64 units: +z is 256, +x 320, -z 384 and -x 192. At the poles x and z are
    // both zero, so there is no longitude, and u is expected to be 256.
    struct Case {
        Vec3 point;
        int u, v;
    } cases[] = {
        {{0, 0, 1}, 256, 256},   {{1, 0, 0}, 320, 256},  {{0, 0, -1}, 384, 256},
        {{-1, 0, 0}, 192, 256},  {{0, 1, 0}, 256, 320},  {{0, -1, 0}, 256, 192},
        {{0.5f, 0, 0.5f}, 288, 256},
    };
    std::vector<Vec3> points;
    for (const Case& c : cases) points.push_back(c.point);
    Mesh mesh = MakeMesh(points, {{0, 1, 2}});
    ComputeTexCoords(mesh, TexMapping::Spherical);
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        EXPECT_EQ(mesh.TexCoords[i].u, cases[i].u);
        EXPECT_EQ(mesh.TexCoords[i].v, cases[i].v);
    }
}

// A dragged vertex is mapped without renormalising, so far and broken
// positions must still give a defined value.
TEST(TexCoords, FarPositionsSaturate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 200 maps to 51456 and -200 to -50944, both beyond 16 bits, so they stop at the limits. NaN
    // goes to the lowest value.
    Mesh mesh = MakeMesh({{200, -200, 0}, {nan, 1e30f, 0}}, {{0, 1, 0}});
    ComputeTexCoords(mesh, TexMapping::PlanarXY);
    EXPECT_EQ(mesh.TexCoords[0].u, 32767);
    EXPECT_EQ(mesh.TexCoords[0].v, -32768);
    EXPECT_EQ(mesh.TexCoords[1].u, -32768);
    EXPECT_EQ(mesh.TexCoords[1].v, 32767);
}

TEST(RebuildDerived, CubeEndToEnd) {
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 10.0f : 0.0f, i & 2 ? 10.0f : 0.0f, i & 4 ? 10.0f : 0.0f});
    // Outward faces as two triangles each.
    std::vector<Face> faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                               {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    Mesh mesh = MakeMesh(corners, faces);
    // The mapping must see normalised positions: a raw coordinate of 10 would map to 2816, not
    // 512.
    RebuildDerived(mesh, TexMapping::PlanarXY);

    // Twelve cube edges and one diagonal on each of the six sides.
    EXPECT_EQ(mesh.EdgeCount, 18u);
    EXPECT_NEAR(mesh.FaceNormals[0].z, -1, 1e-3f);
    for (int v = 0; v < 8; ++v) {
        // Every corner's normal points out along the diagonal, however its faces are split:
        // at worst 4 / sqrt(6) against the corner (+-1, +-1, +-1).
        const Vec3& n = mesh.VertexNormals[v];
        // The worst case is a corner where one side contributes two triangles and the others one:
        // (1, 1, 2) / sqrt(6) dotted with (1, 1, 1) is about 1.633.
        EXPECT_GT(Dot3(n, mesh.VertexArray[v]), 1.6f) << "corner " << v;
        EXPECT_NEAR(Dot3(n, n), 1, 1e-3f);
        EXPECT_EQ(mesh.TexCoords[v].u, v & 1 ? 512 : 0);
        EXPECT_EQ(mesh.TexCoords[v].v, v & 2 ? 512 : 0);
    }
}
