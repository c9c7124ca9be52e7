// The built objects as a user reaches them: keys, clicks and drags through
// the window procedure, on a started program without its frame loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "app/procedural.h"
#include "mesh/derived.h"
#include "pipeline/frame_driver.h"
#include "platform/workers.h"
#include "tests/support/app_fixture.h"

namespace {

using platform::EventType;

constexpr uint16_t F2 = 0x71, F9 = 0x78, KeyB = 'B', KeyE = 'E', KeyH = 'H';

// Bit for bit and in order, with no tolerance. The counts are compared first, so memcmp never runs
// past the shorter mesh's vertices.
bool SameVertices(const Mesh& a, const Mesh& b) {
    return a.VertexCount == b.VertexCount &&
           std::memcmp(a.VertexArray.data(), b.VertexArray.data(), sizeof(Vec3) * a.VertexCount) == 0;
}

// Each side is stored with its smaller index first, so two triangles that run along a shared edge
// in opposite directions give one entry: the tetrahedron's 4 x 3 = 12 sides become 6 edges.
std::set<std::pair<int, int>> EdgesOfFaces(const Mesh& m) {
    std::set<std::pair<int, int>> edges;
    for (uint32_t f = 0; f < m.FaceCount; ++f) {
        const Face& t = m.FaceArray[f];
        for (auto [a, b] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}})
            edges.insert({std::min(a, b), std::max(a, b)});
    }
    return edges;
}

// The mesh's own list in the same form as EdgesOfFaces. Equal sets mean the same edges, whatever
// their order or repeats.
std::set<std::pair<int, int>> EdgeList(const Mesh& m) {
    std::set<std::pair<int, int>> edges;
    for (uint32_t e = 0; e < m.EdgeCount; ++e) {
        const int a = EdgeFirst(m.EdgeList[e]), b = EdgeSecond(m.EdgeList[e]);
        edges.insert({std::min(a, b), std::max(a, b)});
    }
    return edges;
}

// Client position of the middle of a control point's handle square.
std::pair<int, int> HandleClient(AppFixture& f, int point) {
    const ViewGeometry& g = f->view.geometry;
    const uint16_t* p = f->editors.profileEditor.controlPoints[point];
    // A square covers the five columns left of its point and two rows to either side, and the
    // clamp keeps it in the area. Point (200, 80) gives (197, 80); a point at x = 0 is taken as 5,
    // and its square spans columns 0 to 4.
    const int x = std::clamp<int>(p[0], 5, 395), y = std::clamp<int>(p[1], 5, 395);
    return {g.ScreenWidth - PanelWidth + x - 3, ProfileAreaTop(g) + y};
}

// Known points, far enough apart that no handle square covers another. This only writes the
// points, so tests call it before the keys that build an object from them.
void SetProfile(AppFixture& f) {
    const uint16_t points[8][2] = {{50, 300}, {60, 100}, {200, 80}, {220, 250},
                                   {240, 260}, {300, 390}, {350, 200}, {380, 40}};
    std::memcpy(f->editors.profileEditor.controlPoints, points, sizeof points);
}

TEST(BuiltInShapes, HeartAndTetrahedron) {
    AppFixture f;
    f.Key(F2);  // "hrt "
    const Mesh& m = f->scene.mesh;
    ASSERT_EQ(m.VertexCount, 76);
    ASSERT_EQ(m.FaceCount, 108);
    EXPECT_EQ(MeshFault(m), nullptr);
    // Both bounds start at the opposite end, so they reach -1 and 1 only through real vertices.
    // Centred on 215 with a half-width of 165, x = 50 becomes -1 and x = 380 becomes 1.
    float lo = 1, hi = -1;
    for (uint32_t i = 0; i < m.VertexCount; ++i) lo = std::fmin(lo, m.VertexArray[i].x), hi = std::fmax(hi, m.VertexArray[i].x);
    EXPECT_NEAR(lo, -1.0f, 1e-3f);  // the spike ring, x = 50 .. 380, is the widest
    EXPECT_NEAR(hi, 1.0f, 1e-3f);

    f.Key(F2);  // "tetr"
    ASSERT_EQ(m.VertexCount, 4);
    EXPECT_EQ(m.EdgeCount, 6u);
    for (uint32_t v = 0; v < 4; ++v) {
        // Every corner belongs to three faces; its normal is their average.
        Vec3 sum = {0, 0, 0};
        for (int t = 0; t < 4; ++t) {
            const Face& face = m.FaceArray[t];
            if (face.a == v || face.b == v || face.c == v)
                sum = {sum.x + m.FaceNormals[t].x, sum.y + m.FaceNormals[t].y, sum.z + m.FaceNormals[t].z};
        }
        // The sum of the three normals points the same way as their average, so scaling it to unit
        // length makes a division by 3 needless.
        Normalise3(sum);
        EXPECT_NEAR(m.VertexNormals[v].x, sum.x, 1e-3f);
        EXPECT_NEAR(m.VertexNormals[v].y, sum.y, 1e-3f);
        EXPECT_NEAR(m.VertexNormals[v].z, sum.z, 1e-3f);
    }
}

TEST(SweptObjects, CycleThroughTheKindsWithTheirCounts) {
    AppFixture f;
    struct Want {
        uint16_t vertices, faces;
    };
    f.Key(F2, 2);
    for (const Want w : {Want{1152, 2208}, Want{1104, 2064}, Want{1152, 2160}}) {
        f.Key(F2);
        EXPECT_EQ(f->scene.mesh.VertexCount, w.vertices);
        EXPECT_EQ(f->scene.mesh.FaceCount, w.faces);
        EXPECT_EQ(MeshFault(f->scene.mesh), nullptr);
        EXPECT_TRUE(EdgeList(f->scene.mesh) == EdgesOfFaces(f->scene.mesh));
    }
}

TEST(SweptObjects, CurrentSegmentOnlyForSweptSurfaces) {
    AppFixture f;
    f.Key(F9);  // "file": nothing, not even the segment
    EXPECT_EQ(f->editors.swept.CurrentSegment, 0);
    EXPECT_EQ(f->scene.mesh.VertexCount, 4);

    f.Key(F2, 3);  // "r.s."
    Mesh before = f->scene.mesh;
    f.Key(F9);
    EXPECT_EQ(f->editors.swept.CurrentSegment, 1);
    // Rebuilt without a change of shape, up to the normalisation applied once more.
    ASSERT_EQ(f->scene.mesh.VertexCount, before.VertexCount);
    for (uint32_t i = 0; i < before.VertexCount; i += 37) EXPECT_NEAR(f->scene.mesh.VertexArray[i].x, before.VertexArray[i].x, 2e-3f);
    f.Click(BtnCurrentSegment);
    EXPECT_EQ(f->editors.swept.CurrentSegment, 0);
}

TEST(SweptObjects, HandleDragFollowsThePointerAndStopsAt399) {
    AppFixture f;
    SetProfile(f);
    f.Key(F2, 4);  // "pipe"
    const auto [x, y] = HandleClient(f, 2);
    const ViewGeometry& g = f->view.geometry;
    const int left = g.ScreenWidth - PanelWidth, top = ProfileAreaTop(g);
    f.Send(EventType::LButtonDown, x, y);
    EXPECT_EQ(f->editors.profile.ProfileDragActive, 1);
    EXPECT_EQ(f->editors.profile.ProfileDragHandle, 2);
    EXPECT_EQ(f->editors.profile.SegmentDragArmed, 0);

    Mesh before = f->scene.mesh;
    f.Send(EventType::MouseMove, left + 150, top + 170);
    // The point goes to the pointer itself. The press was 3 pixels left of the point, at 197 for
    // 200, and that offset is not kept: 150 stays 150, not 153.
    EXPECT_EQ(f->editors.profileEditor.controlPoints[2][0], 150);
    EXPECT_EQ(f->editors.profileEditor.controlPoints[2][1], 170);
    EXPECT_FALSE(SameVertices(before, f->scene.mesh)) << "the surface follows every move";
    f.Send(EventType::MouseMove, left + 5000, top + 399);
    EXPECT_EQ(f->editors.profileEditor.controlPoints[2][0], 399);
    EXPECT_EQ(f->editors.profileEditor.controlPoints[2][1], 399);
    // Left of or above the area the handle stays where it was.
    f.Send(EventType::MouseMove, left - 1, top + 10);
    EXPECT_EQ(f->editors.profileEditor.controlPoints[2][0], 399);
    f.Send(EventType::LButtonUp, left + 10, top + 10);
    EXPECT_EQ(f->editors.profile.ProfileDragActive, 0);

    // A press on a line or the background picks nothing.
    f.Send(EventType::LButtonDown, left + 399, top + 0);
    EXPECT_EQ(f->editors.profile.ProfileDragActive, 0);
    f.Send(EventType::LButtonUp, left + 399, top + 0);
}

TEST(SweptObjects, SegmentDragTurnsTheCurrentSegmentModulo256) {
    AppFixture a, b;
    for (AppFixture* f : {&a, &b}) {
        SetProfile(*f);
        f->Key(F2, 3);
        f->Key(F9);  // segment 1
    }
    // The press must miss the buttons and handles to arm the drag. The angles follow the pointer's
    // position, not its distance from the press: x = 10 gives a = 10 and y = 140 gives b = 40. The
    // second program's pointer is 256 further on both axes, at 266 and 396, so it must build the
    // same vertices.
    a.Send(EventType::LButtonDown, 700, 500);
    a.Send(EventType::MouseMove, 10, 140);
    b.Send(EventType::LButtonDown, 700, 500);
    b.Send(EventType::MouseMove, 266, 396);
    EXPECT_EQ(a->editors.swept.angles[1].a, 10u);
    EXPECT_EQ(a->editors.swept.angles[1].b, 40u);
    EXPECT_EQ(a->editors.swept.angles[0].a, 0u);
    EXPECT_TRUE(SameVertices(a->scene.mesh, b->scene.mesh));
    a.Send(EventType::LButtonUp, 10, 140);
    a.Send(EventType::MouseMove, 50, 140);
    EXPECT_EQ(a->editors.swept.angles[1].a, 10u) << "the release ends the drag";
}

TEST(SweptObjects, APanelButtonPressStartsNoSegmentDrag) {
    AppFixture f;
    f.Key(F2, 3);
    f.Send(EventType::LButtonDown, f.ButtonX(BtnSpeed), f.ButtonY(BtnSpeed));
    EXPECT_EQ(f->editors.profile.SegmentDragArmed, 0);
    Mesh before = f->scene.mesh;
    f.Send(EventType::MouseMove, 30, 400);
    EXPECT_TRUE(SameVertices(before, f->scene.mesh));
    f.Send(EventType::LButtonUp, f.ButtonX(BtnSpeed), f.ButtonY(BtnSpeed));
    // Between the buttons the press is nobody's: the drag is armed.
    f.Send(EventType::LButtonDown, f->view.geometry.ScreenWidth - PanelWidth + 100, 10);
    EXPECT_EQ(f->editors.profile.SegmentDragArmed, 1);
}

TEST(SweptObjects, TheEditorNeverCoversThePanel) {
    struct Case {
        int width, height, top;
    };
    // The expected tops fit the height less 500, but no less than 250: 1080 gives 580 and 768
    // gives 268, while 600 would give 100 and is held at 250, below the panel.
    for (const Case c : {Case{1920, 1080, 580}, Case{1024, 768, 268}, Case{880, 600, 250}, Case{640, 520, 250}}) {
        AppFixture f({}, c.width, c.height);
        EXPECT_EQ(ProfileAreaTop(f->view.geometry), c.top);
        SetProfile(f);
        f.Key(F2, 3);
        PresentProfileEditor(*f);
        // The panel's last rows are untouched; the editor's first row is there.
        const int left = f->view.geometry.ScreenWidth - PanelWidth;
        EXPECT_EQ(f.ClientPixel(left + 399, c.top) & 0xFFFFFF, 0x1F1F1Fu);
        EXPECT_EQ(f.ClientPixel(left + 2, 240) & 0xFFFFFF, 0x00FF00u) << "the panel's lowest frame";
        // Handle 0 is 300 rows down the area. At 640x520 that is 250 + 300 = 550, below the
        // window's bottom, and the press must still pick it.
        const auto [x, y] = HandleClient(f, 0);
        f.Send(EventType::LButtonDown, x, y);
        EXPECT_EQ(f->editors.profile.ProfileDragActive, 1);
        f.Send(EventType::LButtonUp, x, y);
    }
}

TEST(SweptObjects, RebuildAfterRemovingUnusedVerticesRenewsTheEdges) {
    AppFixture f;
    SetProfile(f);
    f.Key(F2, 4);  // "pipe": its first tube's last ring is unused
    f.Key(KeyH);
    EXPECT_EQ(f->scene.mesh.VertexCount, 1104 - 24);
    EXPECT_TRUE(EdgeList(f->scene.mesh) == EdgesOfFaces(f->scene.mesh));
    // Moving a handle rebuilds the pipe with all 1104 vertices, so the 24 dropped by H come back.
    // An edge list kept from the 1080-vertex mesh would no longer match the faces.
    const auto [x, y] = HandleClient(f, 5);
    f.Send(EventType::LButtonDown, x, y);
    f.Send(EventType::MouseMove, x + 20, y - 30);
    EXPECT_EQ(f->scene.mesh.VertexCount, 1104);
    EXPECT_EQ(MeshFault(f->scene.mesh), nullptr);
    EXPECT_TRUE(EdgeList(f->scene.mesh) == EdgesOfFaces(f->scene.mesh));
}

TEST(Teaset, MainBringsBackTheCurrentObject) {
    AppFixture f;
    f.Key(F2);  // "hrt "
    Mesh heart = f->scene.mesh;
    f.Key(KeyB);
    EXPECT_EQ(f->scene.mesh.FaceCount, 4096);
    f.Key(KeyB, 3);  // cup, spoon, main
    EXPECT_EQ(f->scene.mesh.FaceCount, 108);
    EXPECT_TRUE(SameVertices(heart, f->scene.mesh));
}

int CountPixels(const AppState& app, uint32_t colour) {
    int n = 0;
    for (uint32_t p : app.view.buffers.ViewImage) n += p == colour;
    return n;
}

TEST(Teaset, ControlNetsOnlyWhileAPatchSetIsShown) {
    AppFixture f;
    WorkerPool pool;
    const uint32_t handle = 0x00FFFF00, net = 0x0000FF00;
    f.Key(KeyB);
    DrawFrame(*f, pool);
    EXPECT_EQ(CountPixels(*f, handle), 0) << "b. derives starts off";
    f.Key(KeyE);
    DrawFrame(*f, pool);
    EXPECT_GT(CountPixels(*f, handle), 100);
    EXPECT_GT(CountPixels(*f, net), 100);
    // The handles carry their control point's index.
    uint32_t id = 0xFFFFFFFF;
    // The pick buffer has four bytes for each view pixel, so pixel i starts at byte 4 * i; the
    // first handle pixel is enough. If there were none, id would stay 0xFFFFFFFF and fail the
    // check below.
    for (size_t i = 0; i < f->view.buffers.ViewImage.size(); ++i)
        if (f->view.buffers.ViewImage[i] == handle) {
            std::memcpy(&id, &f->view.buffers.PickBuffer[4 * i], 4);
            break;
        }
    EXPECT_LT(id, 306u);
    f.Key(F2);  // "hrt " replaces the teapot; "bezier sr." still says "pot "
    DrawFrame(*f, pool);
    // "b. derives" is still on here: the nets go by the object shown, not by the options alone.
    EXPECT_EQ(CountPixels(*f, handle), 0);
}

TEST(Teaset, WeldToleranceFollowsSetApTol) {
    AppFixture f;
    // The tolerance is set before the pot is built, since the weld is part of the build. "set ap
    // tol" starts at "2   ", so two presses go by "3   " to "1   ".
    f.Key('A', 2);  // "1   ": 0.009
    f.Key(KeyB);
    const uint16_t coarse = f->scene.mesh.VertexCount;
    f.Key('A');  // "2   "
    // Four presses go round by cup, spoon and main to a newly built pot; the face count confirms
    // that it is the pot again.
    f.Key(KeyB, 4);
    EXPECT_EQ(f->scene.mesh.FaceCount, 4096);
    // The finer tolerance is expected to merge no more vertices than the coarse one, so the count
    // may stay or grow.
    EXPECT_GE(f->scene.mesh.VertexCount, coarse);
    EXPECT_LT(coarse, 2592);
}

}  // namespace
