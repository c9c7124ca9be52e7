// Long seeded random sequences of keys, panel clicks and drags, fed through
// the window procedure of a started program, with a frame drawn after each
// step and the mesh's invariants checked: no sequence of commands, drags
// and objects may write or read outside an array, leave an index at or
// above the vertex count, a stale edge list or a non-finite position.
//
// To cover a new command or drag, add one entry to Actions below (and to
// ButtonWeights if its button wants more or fewer presses than the rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/procedural.h"
#include "app/script.h"
#include "app/frame.h"
#include "app/shaping.h"
#include "app/app.h"
#include "platform/workers.h"
#include "tests/support/app_fixture.h"
#include "tests/support/process.h"
#include "tests/support/shared_models.h"

namespace {

using platform::EventType;

// A small screen: cheap frames, and the editor below the panel reaching
// past the window's bottom.
constexpr int ScreenW = 640, ScreenH = 520;

struct Sequence {
    AppFixture f{{}, ScreenW, ScreenH};
    std::mt19937 rng;
    WorkerPool pool;
    std::vector<std::string> log;

    explicit Sequence(uint32_t seed) : rng(seed) {}

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }

    // Logged in the events format, so that a failing sequence can be
    // replayed with --events.
    void Send(EventType type, int x, int y, uint16_t key = 0) {
        std::ostringstream s;
        static const char* const names[] = {"key", "down", "up", "move", "rdown", "rup", "quit"};
        s << names[static_cast<int>(type)] << ' ';
        if (type == EventType::KeyDown)
            s << KeyName(key);
        else
            s << x << ' ' << y;
        log.push_back(s.str());
        f.Send(type, x, y, key);
    }

    static std::string KeyName(uint16_t key) {
        for (const char* name : {"Tab", "Space", "Escape", "Up", "KP_Add", "KP_Subtract"})
            if (KeyCodeFromName(name) == key) return name;
        if (key >= platform::KeyF1 && key < platform::KeyF1 + 12) return "F" + std::to_string(key - platform::KeyF1 + 1);
        return std::string(1, static_cast<char>(key));
    }

    int ProfileLeft() { return f->view.geometry.ScreenWidth - PanelWidth; }
    int ProfileTop() { return ProfileAreaTop(f->view.geometry); }

    // A pointer position: mostly in the window, sometimes beyond it.
    void AnyPoint(int& x, int& y) {
        switch (Uniform(0, 4)) {
            case 0: x = Uniform(-40, ScreenW + 40), y = Uniform(-40, ScreenH + 70); break;
            case 1: x = Uniform(ProfileLeft() - 10, ScreenW + 10), y = Uniform(ProfileTop() - 10, ProfileTop() + 410); break;
            case 2: x = Uniform(ProfileLeft(), ScreenW - 1), y = Uniform(0, 250); break;
            case 3: x = Uniform(-32768, 32767), y = Uniform(-32768, 32767); break;
            default: x = Uniform(0, f->view.geometry.ViewWidth + 1), y = Uniform(28, ScreenH + 2); break;
        }
    }

    void Moves(int count) {
        for (int i = 0; i < count; ++i) {
            int x, y;
            AnyPoint(x, y);
            Send(EventType::MouseMove, x, y);
        }
    }
};

// One pass of the frame loop's drawing.
void DrawFrame(Sequence& s) {
    DrawPass(*s.f, s.pool);
    AdvanceRotation(*s.f);
    PresentProfileEditor(*s.f);
}

using Step = void (*)(Sequence&);

struct Action {
    const char* name;
    int weight;
    Step run;
};

// How often each button is pressed relative to the others (1 when absent).
struct ButtonWeight {
    ButtonId id;
    int weight;
};
const ButtonWeight ButtonWeights[] = {
    {BtnCurrentObject, 6},   {BtnBezierSurface, 4}, {BtnCurrentSegment, 3},
    {BtnRemoveUnusedVertices, 2}, {BtnApproximationTolerance, 2}, {BtnBezierDerives, 2},
    {BtnDrawModel, 3},
    {BtnDoDisplacement, 2}, {BtnDoTriangulation, 2}, {BtnEditMesh, 4}, {BtnSetTextureArea, 2},
    {BtnLongPipe, 5}, {BtnLongPipeSegments, 2}, {BtnLongPipeBezierBspline, 2}, {BtnLongPipeQuality, 2},
};

ButtonId PickButton(Sequence& s) {
    std::vector<int> weights(PanelButtonCount, 1);
    for (const ButtonWeight& w : ButtonWeights) weights[w.id - 1] = w.weight;
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    return static_cast<ButtonId>(pick(s.rng) + 1);
}

void PanelKey(Sequence& s) {
    const PanelButton& b = s.f->panel.button(PickButton(s));
    s.Send(EventType::KeyDown, 0, 0, b.secondKey != 0 && s.Chance(30) ? b.secondKey : b.firstKey);
}

void OtherKey(Sequence& s) {
    // F10 and the letters belong to no button.
    static const uint16_t keys[] = {platform::KeyUp, 'X', platform::KeyEscape, 'Q', 'Z', platform::KeyF1 + 9};
    s.Send(EventType::KeyDown, 0, 0, keys[s.Uniform(0, 5)]);
}

void PanelClick(Sequence& s) {
    const ButtonId id = PickButton(s);
    s.Send(EventType::LButtonDown, s.f.ButtonX(id), s.f.ButtonY(id));
    if (s.Chance(20)) s.Moves(s.Uniform(1, 3));
    s.Send(EventType::LButtonUp, s.f.ButtonX(id), s.f.ButtonY(id));
}

void PressHereReleaseThere(Sequence& s) {
    const ButtonId a = PickButton(s), b = PickButton(s);
    s.Send(EventType::LButtonDown, s.f.ButtonX(a), s.f.ButtonY(a));
    s.Send(EventType::LButtonUp, s.f.ButtonX(b), s.f.ButtonY(b));
}

// A press on one of the ten handles, as the editor last drew them.
void ProfileHandleDrag(Sequence& s) {
    const ProfileEditor& e = s.f->editors.profileEditor;
    const int handle = s.Uniform(0, 9);
    const uint16_t* p = handle < 8 ? e.controlPoints[handle] : e.AxisHandles[handle - 8];
    const int x = std::clamp<int>(p[0], 5, 395) - s.Uniform(1, 5), y = std::clamp<int>(p[1], 5, 395) + s.Uniform(-2, 2);
    s.Send(EventType::LButtonDown, s.ProfileLeft() + x, s.ProfileTop() + y);
    for (int i = s.Uniform(1, 6); i > 0; --i) {
        if (s.Chance(70))
            s.Send(EventType::MouseMove, s.ProfileLeft() + s.Uniform(-30, 430), s.ProfileTop() + s.Uniform(-30, 430));
        else
            s.Moves(1);
    }
    s.Send(EventType::LButtonUp, s.ProfileLeft() + s.Uniform(0, 399), s.ProfileTop() + s.Uniform(0, 399));
}

void DragAnywhere(Sequence& s, EventType press, EventType release, int mostMoves) {
    int x, y;
    s.AnyPoint(x, y);
    s.Send(press, x, y);
    s.Moves(s.Uniform(1, mostMoves));
    s.AnyPoint(x, y);
    s.Send(release, x, y);
}

// A press anywhere, a few moves, a release anywhere: the segment and
// rotation drags, the panel, the view, the editor's edges.
void AnyDrag(Sequence& s) { DragAnywhere(s, EventType::LButtonDown, EventType::LButtonUp, 5); }

void RightDrag(Sequence& s) { DragAnywhere(s, EventType::RButtonDown, EventType::RButtonUp, 4); }

// A texture-area corner, where its handle is drawn while "set t.area" is on.
void TextureAreaDrag(Sequence& s) {
    const float* area = s.f->view.TextureArea;
    const int corner = s.Uniform(0, 1) * 2;
    s.Send(EventType::LButtonDown, static_cast<int>(area[corner]) + 1, static_cast<int>(area[corner + 1]) + 30);
    s.Moves(s.Uniform(1, 3));
    s.Send(EventType::LButtonUp, s.Uniform(0, ScreenW), s.Uniform(0, ScreenH));
}

// A press on a handle of the edit overlay or of the long pipe's control
// points, where the last frame drew it (a few pixels off, so sometimes
// beside it), moves, and a release on the dragged handle or anywhere.
void HandleDrag(Sequence& s) {
    const AppState& app = *s.f;
    const Mesh& m = app.scene.mesh;
    const Vec3* screen = app.view.frame.ScreenVertices.data();
    float x = static_cast<float>(s.Uniform(0, ScreenW)), y = static_cast<float>(s.Uniform(0, ScreenH));
    if (PipeEditing(app)) {
        const LongPipe& pipe = app.editors.longPipe;
        const Vec3 p = pipe.PipeScreenPoints[s.Uniform(0, static_cast<int>(pipe.ControlCount()) - 1)];
        x = p.x, y = p.y;
    } else if (m.FaceCount > 0 && app.view.frame.capacity >= m.VertexCount) {
        const Face f = m.FaceArray[s.Uniform(0, m.FaceCount - 1)];
        switch (app.panel.option(BtnEditMesh)) {
            case 2: x = (screen[f.a].x + screen[f.b].x + screen[f.c].x) / 3, y = (screen[f.a].y + screen[f.b].y + screen[f.c].y) / 3; break;
            case 3: x = (screen[f.a].x + screen[f.b].x) / 2, y = (screen[f.a].y + screen[f.b].y) / 2; break;
            default: x = screen[f.a].x, y = screen[f.a].y; break;
        }
    }
    if (!(std::fabs(x) < 30000 && std::fabs(y) < 30000)) x = y = 100;
    const int px = static_cast<int>(x) + s.Uniform(-3, 3), py = static_cast<int>(y) + s.Uniform(-3, 3);
    s.Send(EventType::LButtonDown, px + 1, py + 30);
    int dx = 0, dy = 0;
    for (int i = s.Uniform(1, 4); i > 0; --i) {
        if (s.Chance(80)) {
            dx = s.Uniform(-300, 300), dy = s.Uniform(-300, 300);
            s.Send(EventType::MouseMove, px + dx, py + dy + 30);
        } else {
            s.Moves(1);
        }
        if (s.Chance(50)) DrawFrame(s);
    }
    if (s.Chance(70))
        s.Send(EventType::LButtonUp, px + dx, py + dy + 30);
    else
        s.Send(EventType::LButtonUp, s.Uniform(-40, ScreenW + 40), s.Uniform(-40, ScreenH + 40));
}

// Another object dropped on the window, R, O (its dialog cancelled: no
// answers), a screenshot or the exchange files, in the middle of whatever
// the sequence is doing.
void FilesInAndOut(Sequence& s) {
    static const char* const objects[] = {"RotatingCube.3DS", "cube_with_diffuse_texture.3DS", "empty.3ds"};
    switch (s.Uniform(0, 4)) {
        case 0: {
            const std::string path = SharedModelsFound() ? SharedModel(objects[s.Uniform(0, 2)])
                                                         : std::string(QUORVANE_SOURCE_DIR) + "/samples/pyramid.asc";
            s.log.push_back("drop " + path);
            WindowProcedure(*s.f, platform::Event{EventType::Drop, 0, {}, 0, path});
            break;
        }
        case 1: s.Send(EventType::KeyDown, 0, 0, 'R'); break;
        case 2: s.Send(EventType::KeyDown, 0, 0, 'O'); break;
        case 3: s.Send(EventType::KeyDown, 0, 0, 'P'); break;
        default: s.Send(EventType::KeyDown, 0, 0, 'S'); break;
    }
}

const Action Actions[] = {
    {"panel key", 24, PanelKey},
    {"other key", 1, OtherKey},
    {"panel click", 12, PanelClick},
    {"press on one button, release on another", 2, PressHereReleaseThere},
    {"profile handle drag", 10, ProfileHandleDrag},
    {"drag anywhere", 6, AnyDrag},
    {"right drag", 2, RightDrag},
    {"texture area drag", 2, TextureAreaDrag},
    {"edit or long-pipe handle drag", 8, HandleDrag},
    {"files in and out", 2, FilesInAndOut},
};

std::string Invariants(const AppState& app) {
    const Mesh& m = app.scene.mesh;
    if (const char* fault = MeshFault(m)) return fault;
    auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    for (uint32_t i = 0; i < m.VertexCount; ++i)
        if (!finite(m.VertexArray[i]) || !finite(m.VertexNormals[i])) return "vertex " + std::to_string(i) + " not finite";
    for (uint32_t i = 0; i < m.FaceCount; ++i)
        if (!finite(m.FaceNormals[i])) return "face normal " + std::to_string(i) + " not finite";
    // The edge list is exactly the triangles' distinct edges.
    std::vector<uint32_t> want, have;
    auto key = [](uint32_t a, uint32_t b) { return std::min(a, b) | std::max(a, b) << 16; };
    for (uint32_t i = 0; i < m.FaceCount; ++i) {
        const Face& t = m.FaceArray[i];
        want.insert(want.end(), {key(t.a, t.b), key(t.b, t.c), key(t.c, t.a)});
    }
    for (uint32_t e = 0; e < m.EdgeCount; ++e) have.push_back(key(EdgeFirst(m.EdgeList[e]), EdgeSecond(m.EdgeList[e])));
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    std::sort(have.begin(), have.end());
    if (want != have) return "the edge list is not the triangles' edges";
    if (app.view.frame.capacity < m.VertexCount) return "frame vertices fewer than the mesh's";
    const ProfileEditor& e = app.editors.profileEditor;
    for (const auto& p : e.controlPoints)
        if (p[0] > 399 || p[1] > 399) return "a control point left the editor";
    for (const auto& p : e.AxisHandles)
        if (p[0] > 399 || p[1] > 399) return "an axis handle left the editor";
    if (app.editors.swept.CurrentSegment > 1) return "no such segment";
    // Every action ends with the buttons up: nothing stays picked.
    if (app.editors.meshEdit.selection.Holds()) return "a selection outlived its release";
    const LongPipe& pipe = app.editors.longPipe;
    if (pipe.path.count > PipeMaxPathPoints || pipe.path.tubePoints > pipe.path.count) return "a path past its array";
    for (size_t i = 0; i < pipe.ControlCount(); ++i)
        if (!finite(pipe.PipeControlPoints[i])) return "control point " + std::to_string(i) + " not finite";
    for (const PanelButton& b : app.panel.buttons)
        if (b.current >= b.optionCount) return std::string("option out of range on ") + b.label;
    return "";
}

class RandomSequence : public testing::TestWithParam<uint32_t> {};

TEST_P(RandomSequence, KeepsEveryArrayAndIndexSound) {
    // "save obj.", P and S write into the current directory.
    const std::filesystem::path dir = TempPath("sequence_" + std::to_string(GetParam()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    Sequence s(GetParam());
    // A small file object (smaller than the heart) when the shared models
    // are there, the bundled knot otherwise.
    const std::string file = SharedModelsFound() && GetParam() % 2 == 0
                                 ? SharedModel("RotatingCube.3DS")
                                 : std::string(QUORVANE_SOURCE_DIR) + "/samples/torus_knot.3ds";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(file, bytes));
    ObjectFile& object = s.f->scene.object;
    object.ObjectFileKind = DetectObjectKind(bytes);
    object.ObjectFileSize = static_cast<uint32_t>(bytes.size());
    object.ObjectFileBuffer = bytes;
    s.f.Key(0x71, 6);  // round to "file" again: the file is the object

    std::vector<int> weights;
    for (const Action& a : Actions) weights.push_back(a.weight);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    const int steps = 300;
    for (int step = 0; step < steps; ++step) {
        const Action& a = Actions[pick(s.rng)];
        s.log.push_back(std::string("# ") + a.name);
        a.run(s);
        DrawFrame(s);
        const std::string fault = Invariants(*s.f);
        if (!fault.empty()) {
            std::ostringstream tail;
            for (size_t i = s.log.size() > 40 ? s.log.size() - 40 : 0; i < s.log.size(); ++i) tail << s.log[i] << '\n';
            FAIL() << "seed " << GetParam() << ", step " << step << ": " << fault << "\nlast events (a "
                   << ScreenW << "x" << ScreenH << " screen, " << file << "):\n" << tail.str();
        }
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequence, testing::Range(1u, 9u));

}  // namespace
