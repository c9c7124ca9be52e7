/*
 * Checks vertex welding and unused-vertex removal by running them beside slow, literal versions of
 * the same loops and demanding bytewise equal vertices and faces. Random meshes full of near ties
 * supply the bulk of the comparison, while small hand-written cases pin down the tolerance box,
 * chains, numbering and degenerate faces. The operations work in place and return the new vertex
 * count, so a test copies its mesh before running the second version, and the caller trims the
 * vertex array afterwards. The last tests go through a whole mesh, checking derived data after a
 * total collapse and texture data after removal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mesh/derived.h"
#include "mesh/weld.h"

namespace {

// Faces index into the vertex list. Tests fill this by position, vertices first and faces second,
// so the order of the members matters.
struct Soup {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

// The welding loops written out literally: a list of processed vertices,
// merges that rewrite every equal index, then a flagged renumbering pass.
uint32_t ReferenceWeld(Soup& m, float t) {
    // A merged record stays in the list as a tombstone, so the records after it keep their order.
    // That order decides the final numbering.
    struct Record {
        Vec3 p;
        uint32_t old;  // 0xFFFFFFFF once merged away
    };
    std::vector<Record> list;
    std::vector<uint32_t> index;
    // Corners are flattened so that face f owns entries 3f, 3f+1 and 3f+2; the faces are rebuilt
    // from the same layout at the end.
    for (const Face& f : m.faces) index.insert(index.end(), {f.a, f.b, f.c});
    for (uint32_t i = 0; i < m.vertices.size(); ++i) {
        const Vec3 pi = m.vertices[i];
        // The current vertex joins the list only after this loop, so it is not compared with
        // itself and the reference into the list stays valid. One vertex may absorb several
        // earlier ones in a single pass.
        for (Record& r : list) {
            if (r.old == 0xFFFFFFFF) continue;
            const Vec3 pj = r.p;
            if (pi.x - t < pj.x && pj.x <= pi.x + t && pi.y - t < pj.y && pj.y <= pi.y + t && pi.z - t < pj.z &&
                pj.z <= pi.z + t) {
                // Rewriting the corners at once lets chains resolve: if 0 merges into 1 and later
                // 1 into 2, a corner that held 0 holds 1 and then 2. The later vertex wins with
                // its own exact position; nothing is averaged.
                for (uint32_t& k : index)
                    if (k == r.old) k = static_cast<uint32_t>(i);
                r.old = 0xFFFFFFFF;
            }
        }
        list.push_back({pi, static_cast<uint32_t>(i)});
    }
    std::vector<uint32_t> renumbered = index;
    // Marks corners that already hold their final number, so that a later survivor's pass leaves
    // them alone.
    std::vector<uint8_t> flag(index.size(), 0);
    std::vector<Vec3> survivors;
    for (const Record& r : list) {
        if (r.old == 0xFFFFFFFF) continue;
        // The new number is the survivor's rank in list order. With old indices 0, 2, 3 and 4
        // surviving, old 3 becomes 2. Vertices that no face uses survive here too.
        const uint32_t number = static_cast<uint32_t>(survivors.size());
        survivors.push_back(r.p);
        for (size_t k = 0; k < index.size(); ++k)
            if (!flag[k] && renumbered[k] == r.old) {
                renumbered[k] = number;
                flag[k] = 1;
            }
    }
    for (size_t f = 0; f < m.faces.size(); ++f)
        m.faces[f] = {renumbered[3 * f], renumbered[3 * f + 1], renumbered[3 * f + 2]};
    m.vertices = survivors;
    return static_cast<uint32_t>(survivors.size());
}

uint32_t ReferenceRemoveUnused(Soup& m) {
    std::vector<Vec3> kept;
    std::vector<uint32_t> old;
    for (uint32_t v = 0; v < m.vertices.size(); ++v) {
        bool used = false;
        // Unsigned corner values are compared with each vertex in turn, so the cost is vertices
        // times faces; acceptable for the small meshes here.
        for (const Face& f : m.faces) used = used || f.a == v || f.b == v || f.c == v;
        if (used) {
            kept.push_back(m.vertices[v]);
            old.push_back(static_cast<uint32_t>(v));
        }
    }
    // Ascending order makes rewriting in place correct without flags: k is at most old[k], which
    // is below the later entries of old, so a corner already renumbered cannot match again.
    for (size_t k = 0; k < kept.size(); ++k)
        for (Face& f : m.faces)
            for (uint32_t* i : {&f.a, &f.b, &f.c})
                if (*i == old[k]) *i = static_cast<uint32_t>(k);
    m.vertices = kept;
    return static_cast<uint32_t>(kept.size());
}

uint32_t FastWeld(Soup& m, float t) {
    uint32_t n = WeldVertices(m.vertices.data(), static_cast<uint32_t>(m.vertices.size()), m.faces.data(),
                              static_cast<uint32_t>(m.faces.size()), t);
    // The call gets raw pointers and cannot shrink the vector, so the entries past the returned
    // count are cut off here. The face count stays as it was.
    m.vertices.resize(n);
    return n;
}

uint32_t FastRemove(Soup& m) {
    uint32_t n = RemoveUnusedVertices(m.vertices.data(), static_cast<uint32_t>(m.vertices.size()), m.faces.data(),
                                      static_cast<uint32_t>(m.faces.size()));
    m.vertices.resize(n);
    return n;
}

void ExpectSame(const Soup& got, const Soup& want) {
    // The sizes are asserted first because a fatal failure returns from this helper, before memcmp
    // could read past the shorter array. Comparing bytes is stricter than comparing floats: 0.0
    // and -0.0 would differ.
    ASSERT_EQ(got.vertices.size(), want.vertices.size());
    ASSERT_EQ(got.faces.size(), want.faces.size());
    EXPECT_EQ(0, std::memcmp(got.vertices.data(), want.vertices.data(), sizeof(Vec3) * got.vertices.size()));
    EXPECT_EQ(0, std::memcmp(got.faces.data(), want.faces.data(), sizeof(Face) * got.faces.size()));
}

// Many points that lie exactly one tolerance apart, or on top of each
// other, or a little off, so that the open lower and closed upper ends of
// the box are both exercised; some vertices are left unused.
Soup TiedSoup(std::mt19937& rng, float t, uint32_t vertices, uint32_t faces, bool exactSteps) {
    // Needs at least one vertex, since the corner range ends at vertices - 1, and at most 65536,
    // since corners are cast to 16 bits.
    Soup m;
    std::uniform_int_distribution<int> lattice(-6, 6), pick(0, 9);
    std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
    for (uint32_t i = 0; i < vertices; ++i) {
        Vec3 p;
        // About four points in ten derive from an earlier one. The emptiness check keeps i - 1
        // from wrapping round at the first point.
        if (!m.vertices.empty() && pick(rng) < 4) {
            // A neighbour of an earlier point: on it, or t above or below on
            // some axes, computed in float as the test computes its bounds.
            p = m.vertices[std::uniform_int_distribution<uint32_t>(0, i - 1)(rng)];
            for (float* c : {&p.x, &p.y, &p.z}) {
                // Of the ten draws, 0, 4 and 8 add t, 1, 5 and 9 subtract it, 2 and 6 shift by up
                // to 1.5 t, and 3 and 7 leave the axis alone.
                switch (pick(rng) % 4) {
                    case 0: *c = *c + t; break;
                    case 1: *c = *c - t; break;
                    case 2: *c = *c + jitter(rng) * t; break;
                    default: break;
                }
            }
        } else if (exactSteps) {
            p = {lattice(rng) * t, lattice(rng) * t, lattice(rng) * t};
        } else {
            p = {lattice(rng) * 0.37f * t + jitter(rng) * t, lattice(rng) * 0.37f * t, jitter(rng) * 4 * t};
        }
        m.vertices.push_back(p);
    }
    std::uniform_int_distribution<uint32_t> vertex(0, vertices - 1);
    for (uint32_t f = 0; f < faces; ++f)
        m.faces.push_back({static_cast<uint16_t>(vertex(rng)), static_cast<uint16_t>(vertex(rng)),
                           static_cast<uint16_t>(vertex(rng))});
    return m;
}

TEST(Weld, MatchesTheLiteralLoopsOnRandomMeshesWithTies) {
    // One generator runs through all the cases, so adding or reordering a case changes the meshes
    // of those after it.
    std::mt19937 rng(7);
    struct Case {
        float tolerance;
        bool exactSteps;
    };
    // 0.25 and 2^-10 make p +- t exact, 0.009 and 0.00009 round.
    for (const Case c : {Case{0.25f, true}, Case{0.0009765625f, true}, Case{0.009f, false}, Case{0.009f, true},
                         Case{0.00009f, false}}) {
        for (int round = 0; round < 6; ++round) {
            const uint32_t vertices = 200 + 400 * round;
            Soup fast = TiedSoup(rng, c.tolerance, vertices, vertices / 2, c.exactSteps);
            Soup slow = fast;
            const uint32_t want = ReferenceWeld(slow, c.tolerance);
            SCOPED_TRACE(testing::Message() << "tolerance " << c.tolerance << " round " << round);
            EXPECT_EQ(FastWeld(fast, c.tolerance), want);
            EXPECT_LT(want, vertices);  // the case did merge
            ExpectSame(fast, slow);
        }
    }
}

TEST(Weld, BoxEndsClustersAndSeparatePoints) {
    const float t = 0.25f;
    struct Case {
        const char* what;
        std::vector<Vec3> points;
        std::vector<Vec3> survivors;
    };
    // Survivors are worked out by hand for t = 0.25. In "box not sphere" the points are about 0.35
    // apart, yet each axis differs by only 0.2, so they merge; in "one axis out" the 0.3 on y is
    // enough to keep them apart.
    const Case cases[] = {
        {"apart", {{0, 0, 0}, {0.5f, 0, 0}, {0, 0, 1}}, {{0, 0, 0}, {0.5f, 0, 0}, {0, 0, 1}}},
        // An earlier point exactly t above a later one merges, exactly t below does not.
        {"upper end closed", {{0.25f, 0, 0}, {0, 0, 0}}, {{0, 0, 0}}},
        {"lower end open", {{-0.25f, 0, 0}, {0, 0, 0}}, {{-0.25f, 0, 0}, {0, 0, 0}}},
        {"box not sphere", {{0.2f, 0.2f, 0.2f}, {0, 0, 0}}, {{0, 0, 0}}},
        {"one axis out", {{0.1f, 0.3f, 0}, {0, 0, 0}}, {{0.1f, 0.3f, 0}, {0, 0, 0}}},
        // The last of three at one place survives, in the place of the third.
        {"three at one place", {{5, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {7, 0, 0}}, {{5, 0, 0}, {1, 1, 1}, {7, 0, 0}}},
        // A chain: 0 goes into 1, 1 into 2, although 0 is out of 2's box.
        {"chain", {{0, 0, 0}, {0.2f, 0, 0}, {0.4f, 0, 0}}, {{0.4f, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Soup m{c.points, {}};
        const uint16_t n = static_cast<uint16_t>(c.points.size());
        for (uint16_t i = 0; i < n; ++i) {
            // The corners wrap round, so each point is used by a face even with two points, which
            // give (0, 1, 0) and (1, 0, 1).
            m.faces.push_back({i, static_cast<uint16_t>((i + 1) % n), static_cast<uint16_t>((i + 2) % n)});
        }
        Soup slow = m;
        ReferenceWeld(slow, t);
        FastWeld(m, t);
        ExpectSame(m, slow);
        // The hand-written list is checked as well, so a mistake shared by both implementations
        // would still show.
        ASSERT_EQ(m.vertices.size(), c.survivors.size());
        for (size_t i = 0; i < c.survivors.size(); ++i) {
            EXPECT_EQ(m.vertices[i].x, c.survivors[i].x);
            EXPECT_EQ(m.vertices[i].y, c.survivors[i].y);
            EXPECT_EQ(m.vertices[i].z, c.survivors[i].z);
        }
    }
}

TEST(Weld, TrianglesAreOnlyRenumbered) {
    // Vertices 1 and 3 coincide; 3 survives as number 2.
    Soup m{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 2, 2}}, {{0, 1, 2}, {3, 4, 2}, {1, 3, 4}}};
    EXPECT_EQ(FastWeld(m, 0.001f), 4u);
    // The last triangle {1, 3, 4} first becomes {3, 3, 4} and then {2, 2, 3}: a face that
    // collapses is kept, with its corners in order.
    const Face want[3] = {{0, 2, 1}, {2, 3, 1}, {2, 2, 3}};
    ASSERT_EQ(m.faces.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(m.faces[f].a, want[f].a);
        EXPECT_EQ(m.faces[f].b, want[f].b);
        EXPECT_EQ(m.faces[f].c, want[f].c);
    }
}

TEST(Weld, ToleranceThatIsNotPositiveMergesNothing) {
    // With t = 0 the strict lower bound p - t < p already fails for coincident points; a negative
    // t fails it too, and any comparison with NaN is false.
    for (float t : {0.0f, -1.0f, NAN}) {
        Soup m{{{0, 0, 0}, {0, 0, 0}}, {{0, 1, 1}}};
        EXPECT_EQ(FastWeld(m, t), 2u);
    }
}

TEST(RemoveUnused, MatchesTheLiteralLoops) {
    std::mt19937 rng(11);
    for (int round = 0; round < 5; ++round) {
        // Round r has 300 + 300r vertices but only 150 + 300r corners, so at least 150 vertices
        // are unused in each round.
        Soup fast = TiedSoup(rng, 0.25f, 300 + 300 * round, 50 + 100 * round, true);
        Soup slow = fast;
        EXPECT_EQ(FastRemove(fast), ReferenceRemoveUnused(slow));
        ExpectSame(fast, slow);
    }
}

TEST(RemoveUnused, DropsTheMiddleVertexAndKeepsAUsedMesh) {
    Soup used{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}};
    Soup before = used;
    EXPECT_EQ(FastRemove(used), 3u);
    ExpectSame(used, before);

    // Vertex 1 goes, so 2 becomes 1 and 3 becomes 2; the faces should end as {0, 1, 2} and {2, 1,
    // 0}.
    Soup m{{{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 3}, {3, 2, 0}}};
    EXPECT_EQ(FastRemove(m), 3u);
    EXPECT_EQ(m.vertices[1].x, 1.0f);
    EXPECT_EQ(m.faces[0].b, 1);
    EXPECT_EQ(m.faces[0].c, 2);
    EXPECT_EQ(m.faces[1].a, 2);
}

TEST(Weld, FewerThanTwoVerticesLeaveNoNonFinitePositions) {
    // Everything welds into one point, which normalisation cannot scale.
    Mesh mesh;
    AllocateMesh(mesh, 4, 2);
    for (int i = 0; i < 4; ++i) mesh.VertexArray[i] = {3.0f, 3.0f, 3.0f};
    mesh.FaceArray[0] = {0, 1, 2};
    mesh.FaceArray[1] = {1, 2, 3};
    const uint32_t kept =
        WeldVertices(mesh.VertexArray.data(), mesh.VertexCount, mesh.FaceArray.data(), mesh.FaceCount, 0.01f);
    ASSERT_EQ(kept, 1u);
    // Welding reports the new count without updating the mesh, so the mesh is resized before the
    // derived data is rebuilt from it. Both faces are now (0, 0, 0), without area or a direction
    // for a normal.
    ResizeMesh(mesh, kept, mesh.FaceCount);
    RebuildDerived(mesh, TexMapping::Spherical);
    for (const Vec3& v : {mesh.VertexArray[0], mesh.VertexNormals[0], mesh.FaceNormals[0], mesh.FaceNormals[1]}) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
    EXPECT_EQ(mesh.EdgeCount, 1u);  // (0, 0), once
}

}  // namespace

// A model's own look follows its vertices to their new numbers: every
// corner keeps its texture coordinate and every face its material.
TEST(RemoveUnused, CarriesTheModelsLook) {
    Mesh mesh;
    ASSERT_TRUE(AllocateMesh(mesh, 6, 3));
    // Vertices 0 and 3 belong to no face. Their negative texture coordinates occur nowhere else,
    // so a coordinate left at its old place would show up in the comparison.
    const Vec3 positions[6] = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {8, 8, 8}, {0, 1, 0}, {1, 1, 0}};
    const Face faces[3] = {{1, 2, 4}, {2, 5, 4}, {5, 1, 2}};
    std::copy(positions, positions + 6, mesh.VertexArray.begin());
    std::copy(faces, faces + 3, mesh.FaceArray.begin());
    ModelLook& look = mesh.look;
    look.uvs = {{-1, -1}, {0, 0}, {1, 0}, {-2, -2}, {0, 1}, {1, 1}};
    look.faceMaterials = {1, 0, 1};
    look.materials.resize(2);
    look.materials[1].baseColour = 0x123456;
    look.shown = true;
    IndexVertexMaterials(mesh);
    ASSERT_TRUE(HasModelLook(mesh));
    // Taken before the removal, which changes the mesh in place; the old corners and their look
    // are read from this copy.
    const Mesh before = mesh;

    RemoveUnusedMeshVertices(mesh);
    ASSERT_EQ(mesh.VertexCount, 4u);
    ASSERT_EQ(mesh.FaceCount, 3u);
    ASSERT_TRUE(HasModelLook(mesh));
    EXPECT_TRUE(mesh.look.shown);
    EXPECT_EQ(mesh.look.faceMaterials, before.look.faceMaterials);
    EXPECT_EQ(mesh.look.materials[1].baseColour, 0x123456u);
    for (uint32_t f = 0; f < 3; ++f) {
        const Face& now = mesh.FaceArray[f];
        const Face& was = before.FaceArray[f];
        // Going from corner to corner compares what a face refers to without assuming any
        // particular new numbering. The x values repeat among the four used vertices, but their
        // texture coordinates are all different and tell them apart.
        const uint32_t nowCorners[3] = {now.a, now.b, now.c}, wasCorners[3] = {was.a, was.b, was.c};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "face " << f << " corner " << k);
            EXPECT_EQ(mesh.VertexArray[nowCorners[k]].x, before.VertexArray[wasCorners[k]].x);
            EXPECT_EQ(mesh.look.uvs[nowCorners[k]], before.look.uvs[wasCorners[k]]);
            EXPECT_EQ(mesh.look.vertexMaterials[nowCorners[k]], before.look.vertexMaterials[wasCorners[k]]);
        }
    }
}
