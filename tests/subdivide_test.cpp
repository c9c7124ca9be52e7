#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mesh/subdivide.h"

namespace {

struct Fixture {
    std::vector<Vec3> screen, normals;
    std::vector<Face> faces;
    Matrix3 rotation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    float area[4] = {0, 0, 1000, 1000};
    bool facingOnly = false;

    SubdivideInput Input() const {
        SubdivideInput in{screen.data(), normals.data(), faces.data(), static_cast<uint32_t>(screen.size()),
                          static_cast<uint32_t>(faces.size()), rotation, {area[0], area[1], area[2], area[3]}, facingOnly};
        return in;
    }
};

// The plain transcription: a table of split edges searched from the start
// for every edge.
SubdivideResult Reference(const SubdivideInput& in) {
    struct Split {
        uint16_t a, b, m;
    };
    std::vector<Split> table;
    SubdivideResult r;
    r.vertices.assign(in.screenVertices, in.screenVertices + in.vertexCount);
    const float l = std::min(in.area[0], in.area[2]), rr = std::max(in.area[0], in.area[2]);
    const float t = std::min(in.area[1], in.area[3]), b = std::max(in.area[1], in.area[3]);
    auto qualifies = [&](uint16_t v) {
        if (in.facingOnly && !std::signbit(in.rotatedNormals[v].z)) return false;
        const Vec3 p = in.screenVertices[v];
        return p.x >= l && p.x < rr && p.y >= t && p.y < b;
    };
    auto mid = [&](uint16_t p, uint16_t q) {
        for (const Split& s : table)
            if ((s.a == p && s.b == q) || (s.a == q && s.b == p)) return s.m;
        const uint16_t m = static_cast<uint16_t>(r.vertices.size());
        const Vec3 u = r.vertices[p], v = r.vertices[q];
        r.vertices.push_back({(u.x + v.x) / 2, (u.y + v.y) / 2, (u.z + v.z) / 2});
        table.push_back({p, q, m});
        return m;
    };
    for (uint32_t i = 0; i < in.faceCount; ++i) {
        const Face f = in.faces[i];
        if (!(qualifies(f.a) || qualifies(f.b) || qualifies(f.c))) {
            r.faces.push_back(f);
            continue;
        }
        uint16_t ab = mid(f.a, f.b), bc = mid(f.b, f.c), ca = mid(f.a, f.c);
        r.faces.push_back({ca, f.a, ab});
        r.faces.push_back({bc, ab, f.b});
        r.faces.push_back({ca, ab, bc});
        r.faces.push_back({bc, f.c, ca});
    }
    Matrix3 inv = InvertMatrix3(in.rotation);
    TransformVectors(inv, r.vertices.data(), r.vertices.data(), r.vertices.size());
    return r;
}

bool SameFaces(const std::vector<Face>& a, const std::vector<Face>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Face)) == 0;
}
bool SameVertices(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0;
}

// An octahedron: 6 vertices, 12 edges, 8 triangles.
Fixture Octahedron() {
    Fixture f;
    f.screen = {{600, 500, 0}, {400, 500, 0}, {500, 600, 0}, {500, 400, 0}, {500, 500, 100}, {500, 500, -100}};
    f.normals = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    f.faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    return f;
}

TEST(Subdivide, ClosedMeshWhollyInsideGainsOneVertexPerEdge) {
    Fixture f = Octahedron();
    const float c = std::sqrt(0.5f);
    f.rotation = {{c, c, 0, -c, c, 0, 0, 0, 1}};
    SubdivideResult out;
    ASSERT_TRUE(SubdivideFaces(f.Input(), out));
    EXPECT_EQ(out.vertices.size(), 6u + 12u);
    EXPECT_EQ(out.faces.size(), 4u * 8u);
    // The first triangle's midpoints are numbered 6, 7, 8 in the order
    // (a, b), (b, c), (a, c), and its four triangles keep its place.
    EXPECT_EQ(out.faces[0].a, 8);
    EXPECT_EQ(out.faces[0].b, 0);
    EXPECT_EQ(out.faces[0].c, 6);
    EXPECT_EQ(out.faces[3].a, 7);
    EXPECT_EQ(out.faces[3].b, 4);
    // Positions come back through the inverse rotation: the midpoint of
    // 0 and 2 lies halfway between their rotated-back positions.
    const Vec3 m = out.vertices[6], a = out.vertices[0], b = out.vertices[2];
    EXPECT_NEAR(m.x, (a.x + b.x) / 2, 1e-3);
    EXPECT_NEAR(m.y, (a.y + b.y) / 2, 1e-3);
    EXPECT_NEAR(a.x, (600 + 500) * c, 1e-2);  // row vector times the inverse of a rotation
    EXPECT_TRUE(SameVertices(out.vertices, Reference(f.Input()).vertices));
}

// Which triangles split: facing corners, the area with reversed corners, a
// neighbour outside keeping the shared edge whole.
TEST(Subdivide, OnlyTrianglesWithAQualifyingCornerSplit) {
    // Two triangles sharing the edge 1-2; corner 0 lies at x = 10, corner 3 at x = 90.
    Fixture base;
    base.screen = {{10, 50, 0}, {50, 10, 0}, {50, 90, 0}, {90, 50, 0}};
    base.normals = {{0, 0, -1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    base.faces = {{0, 1, 2}, {2, 1, 3}};
    struct Case {
        const char* name;
        float area[4];
        bool facingOnly;
        size_t vertices, faces;
    };
    const Case cases[] = {
        {"only the left corner inside", {0, 0, 20, 100}, false, 7, 5},
        {"reversed corners select the same", {20, 100, 0, 0}, false, 7, 5},
        {"right edge is open", {0, 0, 10, 100}, false, 4, 2},
        {"left edge is closed", {10, 0, 11, 100}, false, 7, 5},
        {"all inside, facing only: the left corner faces", {0, 0, 100, 100}, true, 7, 5},
        {"right corner inside but facing away", {80, 0, 100, 100}, true, 4, 2},
        {"both", {0, 0, 100, 100}, false, 9, 8},
    };
    for (const Case& c : cases) {
        Fixture f = base;
        std::copy(std::begin(c.area), std::end(c.area), f.area);
        f.facingOnly = c.facingOnly;
        SubdivideResult out;
        ASSERT_TRUE(SubdivideFaces(f.Input(), out)) << c.name;
        EXPECT_EQ(out.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(out.faces.size(), c.faces) << c.name;
        EXPECT_TRUE(SameFaces(out.faces, Reference(f.Input()).faces)) << c.name;
    }
    // With only the left triangle split, the right one is copied whole: its
    // edge 1-2 keeps no midpoint.
    Fixture f = base;
    f.area[2] = 20;
    SubdivideResult out;
    ASSERT_TRUE(SubdivideFaces(f.Input(), out));
    EXPECT_EQ(out.faces.back().a, 2);
    EXPECT_EQ(out.faces.back().b, 1);
    EXPECT_EQ(out.faces.back().c, 3);
}

// The hashed edge table gives the plain search's numbering exactly, with
// repeated corners and edges met in both orientations.
TEST(Subdivide, MatchesThePlainSearchOnRandomMeshes) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        Fixture f;
        const uint32_t vertices = 50 + random() % 400, faces = 1 + random() % 800;
        std::uniform_real_distribution<float> coordinate(0, 200), normal(-1, 1);
        for (uint32_t i = 0; i < vertices; ++i) {
            f.screen.push_back({coordinate(random), coordinate(random), coordinate(random)});
            f.normals.push_back({0, 0, normal(random)});
        }
        const uint32_t pool = 5 + random() % 40;  // small pools repeat edges
        for (uint32_t i = 0; i < faces; ++i) {
            auto pick = [&] { return static_cast<uint16_t>(vertices - pool + random() % pool); };
            f.faces.push_back({pick(), pick(), pick()});
        }
        f.area[0] = coordinate(random);
        f.area[1] = coordinate(random);
        f.area[2] = coordinate(random);
        f.area[3] = coordinate(random);
        f.facingOnly = round % 2;
        const float s = std::sin(0.3f * round), c = std::cos(0.3f * round);
        f.rotation = {{c, 0, -s, 0, 1, 0, s, 0, c}};
        SubdivideResult out;
        ASSERT_TRUE(SubdivideFaces(f.Input(), out));
        const SubdivideResult ref = Reference(f.Input());
        EXPECT_TRUE(SameFaces(out.faces, ref.faces)) << "round " << round;
        EXPECT_TRUE(SameVertices(out.vertices, ref.vertices)) << "round " << round;
    }
}

TEST(Subdivide, RefusedWhenTheResultWouldNotFit) {
    struct Case {
        uint32_t vertices, faces;
        bool accepted;
    };
    // The faces are four times as many, so 4,194,304 of them would not fit.
    const Case cases[] = {{16001, 1, true}, {3, 70000, true}, {3, 4194304, false}};
    for (const Case& c : cases) {
        Fixture f;
        f.screen.assign(c.vertices, {1, 1, 0});
        f.normals.assign(c.vertices, {0, 0, -1});
        f.faces.assign(c.faces, {0, 1, 2});
        SubdivideResult out;
        out.faces = {{9, 9, 9}};
        EXPECT_EQ(SubdivideFaces(f.Input(), out), c.accepted) << c.vertices << " " << c.faces;
        EXPECT_EQ(out.faces.size(), c.accepted ? 4u * c.faces : 1u);
    }
}

}  // namespace
