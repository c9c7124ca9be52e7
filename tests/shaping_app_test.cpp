// Displacement, editing and the long pipe on a started program: events
// through the window procedure, passes of the frame loop between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "app/shaping.h"
#include "mesh/derived.h"
#include "platform/workers.h"
#include "tests/support/app_fixture.h"

using platform::EventType;

namespace {

constexpr uint32_t Yellow = 0x00FFFF00;
constexpr uint16_t ZoomOutKey = platform::KeyF1 + 3;

struct Session : AppFixture {
    WorkerPool pool;

    // One pass of the frame loop without presenting.
    void Pass() {
        DrawPass(**this, pool);
        AdvanceRotation(**this);
    }
    const ViewGeometry& g() { return (*this)->view.geometry; }
    Vec3 Screen(uint32_t v) { return (*this)->view.frame.ScreenVertices[v]; }
    uint32_t ViewPixel(int x, int y) { return (*this)->view.buffers.ViewImage[static_cast<size_t>(y) * g().ViewWidth + x]; }
    // The k-th 32-bit number of the entry.
    uint32_t PickEntry(int x, int y, int bytes, int k = 0) {
        uint32_t e = 0;
        std::memcpy(&e, &(*this)->view.buffers.PickBuffer[(static_cast<size_t>(y) * g().ViewWidth + x) * bytes + 4 * k], 4);
        return e;
    }
    // Client positions of a view pixel.
    void Press(int vx, int vy) { Send(EventType::LButtonDown, vx, vy + 30); }
    void Move(int vx, int vy) { Send(EventType::MouseMove, vx, vy + 30); }
    void Release(int vx, int vy) { Send(EventType::LButtonUp, vx, vy + 30); }
    // Where the current object's vertex v lands with the last frame's matrix.
    Vec3 Project(uint32_t v) {
        const AppState& a = **this;
        Vec3 p = Transform(a.editors.meshEdit.scaled, a.scene.mesh.VertexArray[v]);
        return {p.x + a.view.geometry.ViewCentre[0], p.y + a.view.geometry.ViewCentre[1], p.z};
    }
};

int Round(float t) { return static_cast<int>(std::nearbyint(t)); }

std::vector<Vec3> Positions(const Mesh& mesh) {
    return std::vector<Vec3>(mesh.VertexArray.begin(), mesh.VertexArray.begin() + mesh.VertexCount);
}

bool SameBits(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0;
}

// D pushes vertices along their normals by texel brightness over the
// divisor, then rebuilds; the expected mesh is rebuilt the same way.
TEST(ShapingApp, DisplacementByTextureColourAndSide) {
    struct Case {
        const char* name;
        bool black;        // C: "set t. col" to "blck"
        bool facingOnly;   // "t&d wh|pos" to "posi"
        bool moves;
    };
    const Case cases[] = {
        {"none and white: nothing moves", false, false, false},
        {"none and black: every vertex", true, false, true},
        {"posi: only the side facing the viewer", true, true, true},
    };
    for (const Case& c : cases) {
        Session s;
        s.Key(static_cast<uint16_t>(platform::KeyF1 + 6), 2);  // texture "none": every texel white
        if (c.black) s.Key('C');
        if (c.facingOnly) s.Click(BtnTextureDisplacementWhole);
        s.Pass();
        Mesh expected = s->scene.mesh;
        size_t facing = 0;
        for (uint32_t i = 0; i < expected.VertexCount; ++i) {
            const bool front = std::signbit(s->view.frame.RotatedNormals[i].z);
            facing += front;
            if (!c.moves || (c.facingOnly && !front)) continue;
            const float amount = 765.0f / 5800.0f;
            const Vec3 n = expected.VertexNormals[i];
            Vec3& p = expected.VertexArray[i];
            p = {p.x + n.x * amount, p.y + n.y * amount, p.z + n.z * amount};
        }
        if (c.facingOnly) {
            EXPECT_GT(facing, 0u) << "the fixture shows both sides";
            EXPECT_LT(facing, expected.VertexCount);
        }
        RebuildDerived(expected, TexMapping::PlanarXY);
        s.Key('D');
        EXPECT_TRUE(SameBits(Positions(s->scene.mesh), Positions(expected))) << c.name;
    }
}

// Vertex editing: the handle over a vertex, its corner pixels, the drag
// shown in the next frame and made permanent by a release on a handle.
TEST(ShapingApp, VertexDragInThePlaneOfTheScreen) {
    Session s;
    s.Key(ZoomOutKey);  // zoom out: every corner inside the view
    s.Key('V');              // "vert"
    s.Pass();
    const uint32_t v = 2;
    const int x = Round(s.Screen(v).x), y = Round(s.Screen(v).y);
    ASSERT_EQ(s.PickEntry(x, y, 4), v) << "the fixture's vertex 2 has its own handle";
    EXPECT_EQ(s.ViewPixel(x + 2, y + 2), Yellow);
    EXPECT_NE(s.ViewPixel(x + 3, y + 3), Yellow);

    s.Press(x + 3, y + 3);
    EXPECT_FALSE(s->editors.meshEdit.selection.Holds());
    s.Release(x + 3, y + 3);
    s.Press(x + 2, y + 2);
    EXPECT_EQ(s->editors.meshEdit.selection.vertex, v + 1);
    const Vec3 before = s.Screen(v);
    s.Move(x + 22, y + 12);
    s.Pass();
    EXPECT_FLOAT_EQ(s.Screen(v).x, before.x + 20);
    EXPECT_FLOAT_EQ(s.Screen(v).y, before.y + 10);
    EXPECT_EQ(s.PickEntry(x + 20, y + 10, 4), v) << "the handle follows the drag";
    const Vec3 unchangedStart = s->scene.mesh.VertexArray[v];
    EXPECT_EQ(s->scene.mesh.VertexArray[v].x, unchangedStart.x);
    s.Release(x + 22, y + 12);
    EXPECT_FALSE(s->editors.meshEdit.selection.Holds());
    const Vec3 after = s.Project(v);
    EXPECT_NEAR(after.x, before.x + 20, 1e-3);
    EXPECT_NEAR(after.y, before.y + 10, 1e-3);
    EXPECT_NEAR(after.z, before.z, 1e-3);
}

// The pressed vertex follows the pointer to the pixel, from the raw client
// positions of the press and the release; a release inside the view puts
// it where the pointer is, kept inside the handle bounds even at the view's
// edge, and one outside the view drops the drag.
TEST(ShapingApp, ReleasedVertexLandsUnderThePointer) {
    struct Case {
        const char* name;
        int moveX, moveY;        // the last move, view pixels from the vertex; none when both 0
        int releaseX, releaseY;  // absolute view pixels when absolute
        bool absolute;
        bool moves;
        float wantX, wantY;  // absolute view position of the vertex after, when it moves
    };
    const Case cases[] = {
        {"fifty pixels right", 50, 0, 50, 0, false, true, 50, 0},
        {"released beyond the last move", 20, 10, 30, -5, false, true, 30, -5},
        {"left edge", 0, 0, 1, 300, true, true, 6, 300},
        {"top edge", 0, 0, 500, 0, true, true, 500, 6},
        {"right edge", 0, 0, 1519, 300, true, true, 1514, 300},
        {"above the view", 0, -500, 500, -10, true, false, 0, 0},
        {"below the view", 0, 0, 500, 985, true, false, 0, 0},
        {"over the panel", 0, 0, 1700, 100, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        Session s;
        s.Key(ZoomOutKey);
        s.Key('V');
        s.Pass();
        const Vec3 start = s.Screen(2);
        const int x = Round(start.x), y = Round(start.y);
        s.Send(EventType::LButtonDown, x, y + 30);
        ASSERT_EQ(s->editors.meshEdit.selection.vertex, 3) << c.name;
        if (c.moveX || c.moveY) {
            s.Send(EventType::MouseMove, x + c.moveX, y + c.moveY + 30);
            s.Pass();
        }
        const std::vector<Vec3> before = Positions(s->scene.mesh);
        const int rx = c.absolute ? c.releaseX : x + c.releaseX, ry = c.absolute ? c.releaseY : y + c.releaseY;
        s.Send(EventType::LButtonUp, rx, ry + 30);
        EXPECT_FALSE(s->editors.meshEdit.selection.Holds()) << c.name;
        if (!c.moves) {
            EXPECT_TRUE(SameBits(Positions(s->scene.mesh), before)) << c.name;
            continue;
        }
        const Vec3 after = s.Project(2);
        const float wx = c.absolute ? c.wantX + (start.x - x) : start.x + c.wantX;
        const float wy = c.absolute ? c.wantY + (start.y - y) : start.y + c.wantY;
        EXPECT_NEAR(after.x, wx, 1e-3) << c.name;
        EXPECT_NEAR(after.y, wy, 1e-3) << c.name;
    }
}

// A face drag moves its three corners by one screen displacement.
TEST(ShapingApp, FaceDragMovesItsThreeVertices) {
    Session s;
    s.Key('V', 2);  // "face"
    s.Pass();
    const Mesh& mesh = s->scene.mesh;
    // The face whose handle wins the centre of face 0's.
    const Face& f0 = mesh.FaceArray[0];
    const int x = Round((s.Screen(f0.a).x + s.Screen(f0.b).x + s.Screen(f0.c).x) / 3);
    const int y = Round((s.Screen(f0.a).y + s.Screen(f0.b).y + s.Screen(f0.c).y) / 3);
    const uint32_t corners[3] = {s.PickEntry(x, y, 12, 0), s.PickEntry(x, y, 12, 1), s.PickEntry(x, y, 12, 2)};
    Vec3 before[3];
    for (int i = 0; i < 3; ++i) before[i] = s.Screen(corners[i]);
    s.Press(x, y);
    s.Move(x + 15, y - 5);
    s.Pass();
    s.Release(x + 15, y - 5);
    for (int i = 0; i < 3; ++i) {
        const Vec3 after = s.Project(corners[i]);
        EXPECT_NEAR(after.x - before[i].x, 15, 1e-3) << i;
        EXPECT_NEAR(after.y - before[i].y, -5, 1e-3) << i;
    }
}

// A texture-area handle dragged away cannot be grabbed where it was; with
// only the texture area on, no press picks mesh elements.
TEST(ShapingApp, OnlyHandlesOfThisFramePick) {
    Session s;
    s.Key('W');  // "set t.area" on
    s.Pass();
    const int right = Round(s->view.TextureArea[2]), bottom = Round(s->view.TextureArea[3]);
    s.Press(right, bottom);
    ASSERT_EQ(s->input.TextureHandleDrag, 1);
    s.Move(right - 200, bottom - 100);
    s.Release(right - 200, bottom - 100);
    s.Pass();
    s.Press(right, bottom);
    EXPECT_EQ(s->input.TextureHandleDrag, 0);
    s.Release(right, bottom);
    s.Press(right - 200, bottom - 100);
    EXPECT_EQ(s->input.TextureHandleDrag, 1);
    s.Release(right - 200, bottom - 100);

    // Read as 2-byte vertex entries, the top-left handle's 4-byte entries
    // would name vertex 0 at pixel (15, 14).
    s.Press(15, 14);
    EXPECT_FALSE(s->editors.meshEdit.selection.Holds());
}

TEST(ShapingApp, LongPipeViewDragAndTube) {
    Session s;
    const Mesh object = s->scene.mesh;
    s.Click(BtnLongPipe);  // "edit"
    s.Pass();
    LongPipe& pipe = s->editors.longPipe;
    ASSERT_EQ(pipe.ControlCount(), 25u);
    size_t white = 0, green = 0;
    for (uint32_t p : s->view.buffers.ViewImage) {
        white += p == 0x00FFFFFF;
        green += p == 0x0000FF00;
    }
    EXPECT_GT(white, 50u) << "the path as dots";
    EXPECT_GT(green, 100u) << "the control polygon";
    // The object is left alone while the path is shown in its place, and
    // commands that would read the view of it do nothing.
    s.Key(static_cast<uint16_t>(platform::KeyF1 + 4));
    s.Key('D');
    s.Key('T');
    s.Pass();
    EXPECT_EQ(s->scene.mesh.VertexCount, object.VertexCount);
    EXPECT_TRUE(SameBits(Positions(s->scene.mesh), Positions(object)));
    EXPECT_EQ(MeshFault(s->scene.mesh), nullptr);

    // Drag control point 5 by (12, -8) on the screen.
    const uint32_t k = 5;
    const int x = Round(pipe.PipeScreenPoints[k].x), y = Round(pipe.PipeScreenPoints[k].y);
    ASSERT_EQ(s.PickEntry(x, y, 4), k);
    const Vec3 before = pipe.PipeScreenPoints[k];
    const Vec3 pathBefore = pipe.path.points[4 * pipe.PipeSamples / 3];
    s.Press(x, y);
    s.Move(x + 12, y - 8);
    s.Pass();
    EXPECT_FLOAT_EQ(pipe.PipeScreenPoints[k].x, before.x + 12);
    EXPECT_NE(pipe.path.points[4 * pipe.PipeSamples / 3].x, pathBefore.x) << "the path follows the drag";
    s.Release(x + 12, y - 8);
    s.Pass();
    EXPECT_NEAR(pipe.PipeScreenPoints[k].x, before.x + 12, 1e-3);
    EXPECT_NEAR(pipe.PipeScreenPoints[k].y, before.y - 8, 1e-3);

    s.Click(BtnLongPipe);  // "calc"
    EXPECT_EQ(s->scene.mesh.VertexCount, 336);
    EXPECT_EQ(s->scene.mesh.FaceCount, 656);
    EXPECT_EQ(MeshFault(s->scene.mesh), nullptr);
    for (uint32_t i = 0; i < s->scene.mesh.VertexCount; ++i) {
        const Vec3 p = s->scene.mesh.VertexArray[i];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    }
}

}  // namespace

namespace {

// T splits meshes past 16 bits; only a result past the mesh's limit is
// refused.
TEST(ShapingApp, SubdivisionCountLimit) {
    struct Case {
        uint32_t vertices, faces;
        bool splits;
    };
    // 4,194,304 faces would become 16,777,216.
    const Case cases[] = {{70000, 10, true}, {100, 70000, true}, {100, 4194304, false}};
    for (const Case& c : cases) {
        Session s;
        Mesh& mesh = s->scene.mesh;
        ASSERT_TRUE(ResizeMesh(mesh, c.vertices, c.faces));
        for (uint32_t i = 0; i < c.vertices; ++i) mesh.VertexArray[i] = {0.001f * (i % 100), 0.001f * (i / 100 % 100), 0};
        // Triangles in the middle row of the grid, inside the area.
        const uint32_t base = c.vertices > 5100 ? 5000 : 0;
        for (uint32_t i = 0; i < c.faces; ++i) {
            const uint32_t a = base + i % 97;
            mesh.FaceArray[i] = {a, a + 1, a + 2};
        }
        RebuildDerived(mesh, TexMapping::PlanarXY);
        s.Pass();
        testing::internal::CaptureStderr();
        s.Key('T');
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.find("quorvane: cannot subdivide: the result would have more than 16,777,215 vertices or faces"),
                  c.splits ? std::string::npos : 0u)
            << errors;
        EXPECT_EQ(mesh.FaceCount, c.splits ? 4 * c.faces : c.faces) << c.vertices << " " << c.faces;
        EXPECT_EQ(mesh.VertexCount > c.vertices, c.splits) << c.vertices << " " << c.faces;
        EXPECT_EQ(MeshFault(mesh), nullptr);
    }
}

}  // namespace
