// The objects the program builds are consistently oriented: where two faces
// share an edge they run along it in opposite directions, so that no face is
// turned against its neighbours; and a closed one has its face normals
// pointing out of it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "app/shaping.h"
#include "platform/workers.h"
#include "tests/support/app_fixture.h"

namespace {

struct Orientation {
    int turned = 0;    // edges that two faces run along the same way
    int shared = 0;    // edges of exactly two faces
    int open = 0;      // edges of one face
    double flux = 0;   // area-weighted sum of normal . (centroid - centre)
    int collapsed = 0;  // faces with a corner twice
};

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec3 a, Vec3 b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

Orientation Inspect(const Mesh& mesh) {
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    Vec3 centre{0, 0, 0};
    for (uint32_t v = 0; v < mesh.VertexCount; ++v) {
        centre.x += mesh.VertexArray[v].x / mesh.VertexCount;
        centre.y += mesh.VertexArray[v].y / mesh.VertexCount;
        centre.z += mesh.VertexArray[v].z / mesh.VertexCount;
    }
    Orientation o;
    for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face& face = mesh.FaceArray[f];
        // A triangle collapsed onto an edge (a pole of a patch) has no side.
        if (face.a == face.b || face.b == face.c || face.c == face.a) {
            ++o.collapsed;
            continue;
        }
        const uint32_t corner[3] = {face.a, face.b, face.c};
        for (int i = 0; i < 3; ++i) ++directed[{corner[i], corner[(i + 1) % 3]}];
        const Vec3 a = mesh.VertexArray[face.a], b = mesh.VertexArray[face.b], c = mesh.VertexArray[face.c];
        const double area = std::sqrt(Dot(Cross(Sub(b, a), Sub(c, b)), Cross(Sub(b, a), Sub(c, b))));
        const Vec3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        o.flux += area * Dot(mesh.FaceNormals[f], Sub(centroid, centre));
    }
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        const int reverse = back == directed.end() ? 0 : back->second;
        if (count > 1) o.turned += count - 1;
        if (edge.first < edge.second || reverse == 0) {
            if (count + reverse == 2 && count == 1) ++o.shared;
            if (count + reverse == 1) ++o.open;
        }
    }
    return o;
}

}  // namespace

TEST(BuiltObjects, AreConsistentlyOrientedAndClosedOnesFaceOutwards) {
    constexpr uint16_t CurObject = 0x71, Teaset = 'B';
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        int turned;  // the heart's table is carried as it is
        bool closed;
    } cases[] = {
        {"heart", {CurObject}, 7, false},
        {"tetrahedron", {CurObject, CurObject}, 0, true},
        {"r.s.", {CurObject, CurObject, CurObject}, 0, false},
        {"pipe", {CurObject, CurObject, CurObject, CurObject}, 0, false},
        {"r.sp", {CurObject, CurObject, CurObject, CurObject, CurObject}, 0, false},
        {"teapot", {Teaset}, 0, false},
        {"teacup", {Teaset, Teaset}, 0, false},
        {"teaspoon", {Teaset, Teaset, Teaset}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        for (uint16_t key : c.keys) f.Key(key);
        const Orientation o = Inspect(f->scene.mesh);
        EXPECT_EQ(o.turned, c.turned);
        EXPECT_GT(o.shared, 0);
        EXPECT_EQ(o.open == 0, c.closed) << o.open << " open edges";
        if (c.closed) {
            EXPECT_GT(o.flux, 0.0) << "normals point inwards";
        }
    }
}

// The tube along the long pipe's path is open at its two ends; its square
// section must keep one winding all the way along, for either kind of path.
TEST(BuiltObjects, TheLongPipeTubeIsConsistentlyOriented) {
    for (bool bspline : {false, true}) {
        SCOPED_TRACE(bspline ? "b-spline" : "bezier");
        AppFixture f;
        WorkerPool pool;
        if (bspline) f.Click(BtnLongPipeBezierBspline);
        f.Click(BtnLongPipe);  // "edit": the path is sampled by the next frame
        DrawPass(*f, pool);
        f.Click(BtnLongPipe);  // "calc": the tube replaces the object
        ASSERT_GT(f->scene.mesh.FaceCount, 0u);
        const Orientation o = Inspect(f->scene.mesh);
        EXPECT_EQ(o.collapsed, 0);
        EXPECT_EQ(o.turned, 0);
        EXPECT_GT(o.shared, 0);
        EXPECT_GT(o.open, 0) << "the ends are open";
    }
}
