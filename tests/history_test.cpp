// Undo and redo: every kind of step taken back to the object before it,
// byte for byte, and brought back again; and a long seeded mixture of
// commands, drags, undos and redos checked against what each step left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/history.h"
#include "mesh/derived.h"
#include "app/procedural.h"
#include "app/frame.h"
#include "app/shaping.h"
#include "platform/workers.h"
#include "tests/support/app_fixture.h"

using platform::EventType;

namespace {

constexpr uint16_t F2 = platform::KeyF1 + 1;
constexpr uint16_t ZoomOut = platform::KeyF1 + 3;
const std::string Pyramid = std::string(QUORVANE_SOURCE_DIR) + "/samples/pyramid.asc";
const std::string Knot = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";

struct Session : AppFixture {
    WorkerPool pool{4};
    explicit Session(std::vector<std::string> answers = {}) : AppFixture(std::move(answers)) {
        const uint16_t points[8][2] = {{50, 300}, {60, 100}, {200, 80}, {220, 250},
                                       {240, 260}, {300, 390}, {350, 200}, {380, 40}};
        std::memcpy((*this)->editors.profileEditor.controlPoints, points, sizeof points);
    }
    void Pass() {
        DrawPass(**this, pool);
        AdvanceRotation(**this);
    }
    // A drag of the handle over vertex v's screen position.
    void HandleDrag(uint32_t v, int dx, int dy) {
        const Vec3 p = (*this)->view.frame.ScreenVertices[v];
        const int x = static_cast<int>(std::nearbyint(p.x)), y = static_cast<int>(std::nearbyint(p.y)) + 30;
        Drag(*this, x, y, x + dx, y + dy);
    }
    // The first face's handle, at the mean of its corners, or its first edge's.
    void ElementDrag(bool edge, int dx, int dy) {
        const Mesh& m = (*this)->scene.mesh;
        const Vec3* s = (*this)->view.frame.ScreenVertices.data();
        const Face f = m.FaceArray[0];
        const float x = edge ? (s[f.a].x + s[f.b].x) / 2 : (s[f.a].x + s[f.b].x + s[f.c].x) / 3;
        const float y = edge ? (s[f.a].y + s[f.b].y) / 2 : (s[f.a].y + s[f.b].y + s[f.c].y) / 3;
        const int cx = static_cast<int>(std::nearbyint(x)), cy = static_cast<int>(std::nearbyint(y)) + 30;
        Drag(*this, cx, cy, cx + dx, cy + dy);
    }
    void ProfilePointDrag(int point, int dx, int dy) {
        const ViewGeometry& g = (*this)->view.geometry;
        const uint16_t* p = (*this)->editors.profileEditor.controlPoints[point];
        const int x = g.ScreenWidth - 400 + std::clamp<int>(p[0], 5, 395) - 3, y = ProfileAreaTop(g) + std::clamp<int>(p[1], 5, 395);
        Drag(*this, x, y, x + dx, y + dy);
    }
    void Undo() { Send(EventType::Undo); }
    void Redo() { Send(EventType::Redo); }
};

struct StepCase {
    const char* name;  // as the messages give it
    std::function<void(Session&)> setUp, step;
};

void Swept(Session& s) {
    s.Key(F2, 3);  // "r.s."
    s.Pass();
}

// The object given a look of its own, as a textured file brings one.
void GiveALook(Session& s, bool shown) {
    Mesh& m = s->scene.mesh;
    ModelLook& look = m.look;
    look.uvs.clear();
    for (uint32_t v = 0; v < m.VertexCount; ++v) look.uvs.push_back({0.1f * static_cast<float>(v), 0.5f});
    look.faceMaterials.assign(m.FaceCount, 0);
    look.materials.resize(1);
    look.materials[0].textureName = "green.png";
    look.materials[0].texels = std::make_shared<const std::vector<uint32_t>>(MapTexelCount, 0x00FF00u);
    look.shown = shown;
    IndexVertexMaterials(m);
    ComputeTexCoords(m, static_cast<TexMapping>(s->panel.option(BtnTexMapping)));
    s.Pass();
}

const StepCase StepCases[] = {
    {"own texture", [](Session& s) { GiveALook(s, false); }, [](Session& s) { s.Key('M'); }},
    {"program's texture", [](Session& s) { GiveALook(s, true); }, [](Session& s) { s.Key('M'); }},
    {"program's texture", [](Session& s) { GiveALook(s, true); },
     [](Session& s) { s.Key(platform::KeyF1 + 6); }},  // F7 lays the program's next texture

    {"do displ.",
     [](Session& s) {
         s.Key(platform::KeyF1 + 6, 2);  // texture "none": white everywhere
         s.Key('C');                     // "blck": every texel pushes
         s.Pass();
     },
     [](Session& s) { s.Key('D'); }},
    {"do triang.", [](Session& s) { s.Pass(); }, [](Session& s) { s.Key('T'); }},
    {"rm unu ver",
     [](Session& s) {
         s.Key(F2, 4);  // "pipe": its first tube's last ring is unused
     },
     [](Session& s) { s.Key('H'); }},
    {"vertex drag",
     [](Session& s) {
         s.Key(ZoomOut);
         s.Key('V');
         s.Pass();
     },
     [](Session& s) { s.HandleDrag(2, 25, -15); }},
    {"face drag",
     [](Session& s) {
         s.Key(ZoomOut);
         s.Key('V', 2);
         s.Pass();
     },
     [](Session& s) { s.ElementDrag(false, -20, 10); }},
    {"edge drag",
     [](Session& s) {
         s.Key(ZoomOut);
         s.Key('V', 3);
         s.Pass();
     },
     [](Session& s) { s.ElementDrag(true, 12, 12); }},
    {"segment drag", Swept, [](Session& s) { Drag(s, 700, 500, 730, 540); }},
    {"profile drag", Swept, [](Session& s) { s.ProfilePointDrag(2, -40, 30); }},
    {"Long pipe calc",
     [](Session& s) {
         s.Click(BtnLongPipe);  // "edit"
         s.Pass();
     },
     [](Session& s) { s.Click(BtnLongPipe); }},
    {"cur object hrt", [](Session&) {}, [](Session& s) { s.Key(F2); }},
    {"cur object r.s.", [](Session& s) { s.Key(F2, 2); }, [](Session& s) { s.Key(F2); }},
    {"bezier sr. pot", Swept, [](Session& s) { s.Key('B'); }},
    {"cur.segm.", Swept, [](Session& s) { s.Key(platform::KeyF1 + 8); }},
    {"open", [](Session&) {}, [](Session& s) { s.Key('O'); }},
    {"drop", [](Session&) {},
     [](Session& s) { WindowProcedure(*s, platform::Event{EventType::Drop, 0, {}, 0, Knot}); }},
    {"reload",
     [](Session& s) {
         s.Key('O');
         s.Key(F2);  // the heart in the file's place
     },
     [](Session& s) { s.Key('R'); }},
};

// Each kind of step: undone, the object and its settings are the ones
// before it, byte for byte; redone, the ones after it; and the messages
// say which step it was.
TEST(History, EveryStepKindUndoesAndRedoes) {
    for (const StepCase& c : StepCases) {
        SCOPED_TRACE(c.name);
        Session s({Pyramid});
        c.setUp(s);
        const ObjectState before = CaptureObject(*s);
        const std::string pathBefore = s->scene.object.objectPath;
        const size_t steps = s->history.undo.size();
        c.step(s);
        const ObjectState after = CaptureObject(*s);
        const std::string pathAfter = s->scene.object.objectPath;
        ASSERT_FALSE(SameObject(before, after)) << "the step changes the object";
        ASSERT_EQ(s->history.undo.size(), steps + 1) << "one step, however many events";
        EXPECT_EQ(s->history.undo.back().name, c.name);

        testing::internal::CaptureStderr();
        s.Undo();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("undo: ") + c.name + "\n"), std::string::npos) << said;
        EXPECT_TRUE(SameObject(CaptureObject(*s), before));
        EXPECT_EQ(s->scene.object.objectPath, pathBefore);
        s.Pass();
        s.Redo();
        EXPECT_TRUE(SameObject(CaptureObject(*s), after));
        EXPECT_EQ(s->scene.object.objectPath, pathAfter);
        s.Undo();
        EXPECT_TRUE(SameObject(CaptureObject(*s), before)) << "undone again";
        EXPECT_EQ(MeshFault(s->scene.mesh), nullptr);
    }
}

// Nothing to take back is said, and changes nothing; a new step forgets
// what could have been redone; commands that leave the object as it was
// are no steps.
TEST(History, EmptyListsAndForgottenRedo) {
    Session s;
    const ObjectState start = CaptureObject(*s);
    testing::internal::CaptureStderr();
    s.Undo();
    s.Redo();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvane: nothing to undo\nquorvane: nothing to redo\n");
    EXPECT_TRUE(SameObject(CaptureObject(*s), start));

    s.Key('D');  // no frame has shown the object: nothing moves
    s.Click(BtnLongPipe);  // "edit" leaves the object alone
    s.Click(BtnLongPipe, 2);
    EXPECT_TRUE(s->history.undo.empty());

    s.Key(F2);
    s.Key(F2);
    s.Undo();
    ASSERT_EQ(s->history.redo.size(), 1u);
    s.Key('B');
    EXPECT_TRUE(s->history.redo.empty());
    EXPECT_EQ(s->history.undo.size(), 2u);
}

// A mapping chosen after a step is the one the object brought back is laid
// out with: its positions are the ones before the step, its texture
// coordinates those of the mapping now shown.
TEST(History, UndoKeepsTheMappingChosenSince) {
    Session s;
    s.Key(platform::KeyF1 + 6, 2);
    s.Key('C');
    s.Pass();
    ObjectState before = CaptureObject(*s);
    s.Key('D');
    s.Key(platform::KeyF1 + 4);  // "tex. mapp." p.xz
    s.Undo();
    ComputeTexCoords(before.mesh, TexMapping::PlanarXZ);
    before.mapping = 1;
    EXPECT_TRUE(SameObject(CaptureObject(*s), before));
}

// A key that puts another object in the place of the one whose handle is
// held ends the drag: the release moves nothing of the new object, and the
// only step is the key's.
TEST(History, AnObjectReplacedUnderAHeldHandleEndsItsDrag) {
    const std::function<void(Session&)> replacements[] = {
        [](Session& s) { s.Key(F2); },
        [](Session& s) { s.Key('B'); },
        [](Session& s) { WindowProcedure(*s, platform::Event{EventType::Drop, 0, {}, 0, Knot}); },
    };
    for (const auto& replace : replacements) {
        Session s;
        s.Key(ZoomOut);
        s.Key('V');
        s.Pass();
        const Vec3 p = s->view.frame.ScreenVertices[2];
        const int x = static_cast<int>(std::nearbyint(p.x)), y = static_cast<int>(std::nearbyint(p.y)) + 30;
        s.Send(EventType::LButtonDown, x, y);
        s.Pass();
        ASSERT_TRUE(s->editors.meshEdit.selection.Holds());
        replace(s);
        s.Pass();
        const ObjectState replaced = CaptureObject(*s);
        const size_t steps = s->history.undo.size();
        s.Send(EventType::MouseMove, x + 40, y - 30);
        s.Pass();
        s.Send(EventType::LButtonUp, x + 40, y - 30);
        s.Pass();
        EXPECT_TRUE(SameObject(CaptureObject(*s), replaced)) << s->history.undo.back().name;
        EXPECT_EQ(s->history.undo.size(), steps);
    }
}

// The oldest steps go first once the bound is reached; the newest stay.
TEST(History, BoundedToTheNewestSteps) {
    Session s;
    std::vector<ObjectState> before;
    for (size_t i = 0; i < MaxHistorySteps + 10; ++i) {
        before.push_back(CaptureObject(*s));
        s.Key(F2);
    }
    EXPECT_EQ(s->history.undo.size(), MaxHistorySteps);
    size_t bytes = 0;
    for (const HistoryStep& h : s->history.undo) bytes += h.state.Bytes();
    EXPECT_EQ(s->history.bytes, bytes);
    for (size_t i = 0; i < MaxHistorySteps; ++i) {
        ASSERT_TRUE(Undo(*s));
        ASSERT_TRUE(SameObject(CaptureObject(*s), before[before.size() - 1 - i])) << i;
    }
    EXPECT_FALSE(Undo(*s));
}

// A seeded mixture of commands, drags, undos and redos: after every undo
// the object is the one recorded before the step it took back, and after
// every redo the one recorded after it.
TEST(History, SeededSequenceUndoesToTheRecordedObjects) {
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Session s;
        s.Key(ZoomOut);
        s.Pass();
        struct Kept {
            ObjectState before, after;
        };
        std::vector<Kept> undo, redo;
        int compared = 0;
        const std::function<void(Session&)> actions[] = {
            [](Session& t) { t.Key('D'); },
            [](Session& t) { t.Key('T'); },
            [](Session& t) { t.Key('H'); },
            [](Session& t) { t.Key(F2); },
            [](Session& t) { t.Key('B'); },
            [](Session& t) { t.Key('V'); },
            [](Session& t) { t.Key('C'); },
            [](Session& t) { t.Key(platform::KeyF1 + 6); },
            [](Session& t) { t.HandleDrag(0, 17, -9); },
            [](Session& t) { t.ElementDrag(false, -8, 14); },
            [](Session& t) { Drag(t, 700, 500, 760, 450); },
            [](Session& t) { t.ProfilePointDrag(5, 20, -25); },
        };
        for (int n = 0; n < 120; ++n) {
            const uint32_t pick = random() % 16;
            if (pick >= 12) {
                const bool back = pick < 15;
                std::vector<Kept>& from = back ? undo : redo;
                if (back) s.Undo(); else s.Redo();
                if (from.empty()) continue;
                EXPECT_TRUE(SameObject(CaptureObject(*s), back ? from.back().before : from.back().after)) << n;
                ++compared;
                (back ? redo : undo).push_back(std::move(from.back()));
                from.pop_back();
            } else {
                Kept k{CaptureObject(*s), {}};
                const size_t steps = s->history.undo.size();
                actions[pick](s);
                s.Pass();
                if (s->history.undo.size() == steps && SameObject(CaptureObject(*s), k.before)) continue;
                k.after = CaptureObject(*s);
                redo.clear();
                undo.push_back(std::move(k));
                if (undo.size() > MaxHistorySteps) undo.erase(undo.begin());
            }
            ASSERT_EQ(s->history.undo.size(), undo.size()) << n;
            ASSERT_EQ(s->history.redo.size(), redo.size()) << n;
        }
        EXPECT_GT(compared, 10) << "the sequence took steps back and forth";
    }
}

}  // namespace
