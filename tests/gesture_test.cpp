// One left press, one receiver: what a press in the view starts, and what
// the profile editor and the segment outline are shown over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "app/procedural.h"
#include "app/shaping.h"
#include "platform/workers.h"
#include "tests/support/app_fixture.h"

using platform::EventType;

namespace {

constexpr uint16_t F2 = platform::KeyF1 + 1;
constexpr uint16_t F12 = platform::KeyF1 + 11;

struct Session : AppFixture {
    WorkerPool pool{4};
    void Pass() {
        DrawPass(**this, pool);
        AdvanceRotation(**this);
        PresentProfileEditor(**this);
    }
    Vec3 Screen(uint32_t v) { return (*this)->view.frame.ScreenVertices[v]; }
    uint64_t PickEntry(int x, int y, int bytes) {
        uint64_t e = 0;
        const size_t at = static_cast<size_t>(y) * (*this)->view.geometry.ViewWidth + x;
        std::memcpy(&e, &(*this)->view.buffers.PickBuffer[at * bytes], bytes);
        return e;
    }
};

std::vector<uint8_t> MeshBytes(const Mesh& m) {
    std::vector<uint8_t> out;
    auto add = [&](const void* p, size_t n) { out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    add(&m.VertexCount, sizeof m.VertexCount);
    add(&m.FaceCount, sizeof m.FaceCount);
    add(m.VertexArray.data(), m.VertexCount * sizeof(Vec3));
    add(m.FaceArray.data(), m.FaceCount * sizeof(Face));
    return out;
}

// What is shown when "cur object" is "r.s.", as each case leaves it.
enum class Shown { Swept, Teapot, Tube, Subdivided, CustomTurn };

void Prepare(Session& s, Shown shown) {
    // A profile with some body: the fixture's points all lie at the origin.
    const uint16_t points[8][2] = {{50, 300}, {60, 100}, {200, 80}, {220, 250},
                                   {240, 260}, {300, 390}, {350, 200}, {380, 40}};
    std::memcpy(s->editors.profileEditor.controlPoints, points, sizeof points);
    s.Key(F2, 3);  // "r.s."
    s.Pass();
    switch (shown) {
        case Shown::Swept: break;
        case Shown::Teapot: s.Key('B'); break;
        case Shown::Tube:
            s.Click(BtnLongPipe);  // "edit"
            s.Pass();
            s.Click(BtnLongPipe);  // "calc"
            break;
        case Shown::Subdivided: s.Key('T'); break;
        case Shown::CustomTurn: s.Key(F12, 3); break;
    }
    s.Pass();
}

// A drag over the empty view rebuilds the swept surface only while that
// surface is what the view shows and nothing else claims the drag.
TEST(Gestures, ViewDragRebuildsOnlyTheSweptSurfaceShown) {
    struct Case {
        const char* name;
        Shown shown;
        bool rebuilds;
    };
    const Case cases[] = {
        {"the swept surface", Shown::Swept, true},
        {"the teapot", Shown::Teapot, false},
        {"the long-pipe tube", Shown::Tube, false},
        {"a subdivided surface", Shown::Subdivided, false},
        {"the custom turn", Shown::CustomTurn, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        Prepare(s, c.shown);
        const std::vector<uint8_t> before = MeshBytes(s->scene.mesh);
        const SegmentAngles angles = s->editors.swept.angles[0];
        Drag(s, 700, 500, 720, 520);
        EXPECT_EQ(MeshBytes(s->scene.mesh) != before, c.rebuilds);
        EXPECT_EQ(s->editors.swept.angles[0].a != angles.a, c.rebuilds) << "the segment turns";
        if (c.shown == Shown::CustomTurn) {
            EXPECT_NE(s->input.CustomAngles, DragAngles{}) << "the drag turned the view";
        }
    }
}

// The profile editor and the segment's outline are there only over the
// swept surface; a point of the editor, where the editor is not shown,
// takes no press.
TEST(Gestures, ProfileEditorAndOutlineOnlyOverTheSweptSurface) {
    for (Shown shown : {Shown::Swept, Shown::Teapot, Shown::Tube, Shown::Subdivided}) {
        SCOPED_TRACE(static_cast<int>(shown));
        Session s;
        Prepare(s, shown);
        const bool swept = shown == Shown::Swept;
        EXPECT_EQ(RequestFrame(*s).overlays.segmentOutline, swept);
        const ViewGeometry& g = s->view.geometry;
        const int left = g.ScreenWidth - 400, top = ProfileAreaTop(g);
        EXPECT_EQ(s.ClientPixel(left + 399, top) & 0xFFFFFF, swept ? 0x1F1F1Fu : 0u);
        const uint16_t* p = s->editors.profileEditor.controlPoints[0];
        s.Send(EventType::LButtonDown, left + std::clamp<int>(p[0], 5, 395) - 3, top + std::clamp<int>(p[1], 5, 395));
        EXPECT_EQ(s->editors.profile.ProfileDragActive, swept ? 1 : 0);
    }
}

// A vertex handle on the swept surface is the press's only receiver: the
// drag moves that vertex where the pointer went and leaves the segment and
// every other vertex as they were.
TEST(Gestures, VertexDragOnTheSweptSurfaceMovesOnlyTheVertex) {
    Session s;
    Prepare(s, Shown::Swept);
    s.Key('V');
    s.Pass();
    const int x = static_cast<int>(std::nearbyint(s.Screen(0).x)), y = static_cast<int>(std::nearbyint(s.Screen(0).y));
    const uint32_t v = static_cast<uint32_t>(s.PickEntry(x, y, 4));
    ASSERT_LT(v, s->scene.mesh.VertexCount);
    const Vec3 start = s.Screen(v);
    const Mesh before = s->scene.mesh;
    const SegmentAngles angles = s->editors.swept.angles[0];
    Drag(s, x, y + 30, x + 30, y + 50);
    EXPECT_EQ(s->editors.swept.angles[0].a, angles.a);
    EXPECT_EQ(s->editors.profile.SegmentDragArmed, 0);
    const Mesh& after = s->scene.mesh;
    ASSERT_EQ(after.VertexCount, before.VertexCount);
    for (uint32_t i = 0; i < after.VertexCount; ++i) {
        if (i == v) continue;
        ASSERT_EQ(std::memcmp(&after.VertexArray[i], &before.VertexArray[i], sizeof(Vec3)), 0) << i;
    }
    EXPECT_NEAR(s.Screen(v).x, start.x + 30, 1e-3);
    EXPECT_NEAR(s.Screen(v).y, start.y + 20, 1e-3);
}

// The texture area's corners are drawn over the edit overlay's handles
// wherever none of those lies on them, and are grabbed there.
TEST(Gestures, TextureAreaCornersGrabbedWhileEditing) {
    for (uint16_t editKey : {uint16_t{0}, uint16_t{'V'}}) {
        Session s;
        s.Key('W');  // "set t.area" on
        if (editKey) s.Key(editKey);
        s.Pass();
        const int right = static_cast<int>(s->view.TextureArea[2]), bottom = static_cast<int>(s->view.TextureArea[3]);
        ASSERT_EQ(s->view.buffers.ViewImage[static_cast<size_t>(bottom) * s->view.geometry.ViewWidth + right],
                  0x00FFFF00u);
        s.Send(EventType::LButtonDown, right, bottom + 30);
        EXPECT_EQ(s->input.TextureHandleDrag, 1) << editKey;
        EXPECT_FALSE(s->editors.meshEdit.selection.Holds());
        s.Send(EventType::MouseMove, right - 100, bottom - 50 + 30);
        EXPECT_EQ(s->view.TextureArea[2], static_cast<float>(right - 100));
        EXPECT_EQ(s->view.TextureArea[3], static_cast<float>(bottom - 50));
        s.Send(EventType::LButtonUp, right - 100, bottom - 50 + 30);
    }
}

// With "rotary" on "cust", a press on a handle or a panel button starts no
// turn: the drag is the handle's or the button's alone.
TEST(Gestures, ClaimedPressesStartNoTurn) {
    Session s;
    s.Key(F12, 3);  // "cust"
    s.Key(platform::KeyF1 + 3);  // zoom out: every corner inside the view
    s.Key('V');
    s.Pass();
    const int x = static_cast<int>(std::nearbyint(s.Screen(2).x)), y = static_cast<int>(std::nearbyint(s.Screen(2).y));
    Drag(s, x, y + 30, x + 40, y + 38);
    EXPECT_EQ(s->input.CustomAngles, DragAngles{}) << "a handle drag";
    Drag(s, s.ButtonX(BtnRunStop), s.ButtonY(BtnRunStop), s.ButtonX(BtnRunStop) - 400, s.ButtonY(BtnRunStop) + 300);
    EXPECT_EQ(s->input.CustomAngles, DragAngles{}) << "a button press";
    Drag(s, 700, 500, 740, 508);
    EXPECT_EQ(s->input.CustomAngles, (DragAngles{10, 2})) << "the empty view turns";
}

}  // namespace
