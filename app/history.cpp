/*
 * Keeps undo and redo as whole object states that are swapped with the one shown, not as
 * operations to replay. A change runs between BeginStep, which copies the object into pending, and
 * EndStep, which files that copy under undo if something differs; KeepReplacedFile may add the old
 * object file in between. Undo and Redo both go through Travel, which exchanges the newest step
 * with the shown object and hands it to the other deque. history.bytes totals both deques but not
 * pending, so whatever adds, drops or alters a filed step must go through Account.
 */
#include "app/history.h"

#include <cstring>
#include <utility>

#include "app/app.h"
#include "mesh/derived.h"

namespace {

template <typename T>
size_t VectorBytes(const std::vector<T>& v) {
    // Counts the elements in use, not the reserved capacity, and nothing that an element points
    // to; callers add that themselves.
    return v.size() * sizeof(T);
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // The sizes must agree first, since memcmp reads b for the length of a. The comparison is of
    // bits, so in floats 0.0 and -0.0 count as different.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), VectorBytes(a)) == 0);
}

bool SameMaterials(const std::vector<MaterialLook>& a, const std::vector<MaterialLook>& b) {
    if (a.size() != b.size()) return false;
    // Compared member by member, because the bytes of a std::string hold a pointer and would
    // differ between equal names.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].baseColour != b[i].baseColour || a[i].textureName != b[i].textureName || a[i].texels != b[i].texels)
            return false;
    return true;
}

// Pictures are shared between copies, so the same picture is the same pointer.
bool SameLook(const ModelLook& a, const ModelLook& b) {
    return a.shown == b.shown && a.ownByDefault == b.ownByDefault && SameBytes(a.uvs, b.uvs) &&
           SameBytes(a.faceMaterials, b.faceMaterials) && SameBytes(a.vertexMaterials, b.vertexMaterials) &&
           SameMaterials(a.materials, b.materials);
}

bool SameMesh(const Mesh& a, const Mesh& b) {
    // The counts come first, so a mesh that gained or lost elements is told apart without reading
    // its arrays.
    return a.VertexCount == b.VertexCount && a.FaceCount == b.FaceCount && a.EdgeCount == b.EdgeCount &&
           a.vertexCapacity == b.vertexCapacity && a.faceCapacity == b.faceCapacity &&
           SameBytes(a.VertexArray, b.VertexArray) && SameBytes(a.FaceArray, b.FaceArray) &&
           SameBytes(a.EdgeList, b.EdgeList) && SameBytes(a.FaceNormals, b.FaceNormals) &&
           SameBytes(a.VertexNormals, b.VertexNormals) && SameBytes(a.TexCoords, b.TexCoords) &&
           SameLook(a.look, b.look);
}

// A look's own arrays; its pictures belong to the object file they came
// from and to every copy of the mesh alike.
size_t LookBytes(const ModelLook& look) {
    size_t n = VectorBytes(look.uvs) + VectorBytes(look.faceMaterials) + VectorBytes(look.vertexMaterials) +
               VectorBytes(look.materials);
    for (const MaterialLook& m : look.materials) n += m.textureName.size();
    return n;
}

size_t MeshBytes(const Mesh& m) {
    return VectorBytes(m.VertexArray) + VectorBytes(m.FaceArray) + VectorBytes(m.EdgeList) +
           VectorBytes(m.FaceNormals) + VectorBytes(m.VertexNormals) + VectorBytes(m.TexCoords) + LookBytes(m.look);
}

// Trades the object shown for the one kept in the state, and back.
void Exchange(AppState& app, ObjectState& s) {
    // Each line is a swap, so a second Exchange with the same state restores what was there before
    // the first. A field added to ObjectState needs its swap here as well as its place in
    // CaptureSettings and SameSettings.
    std::swap(app.scene.mesh, s.mesh);
    std::swap(app.panel.button(BtnCurrentObject).current, s.currentObject);
    std::swap(app.panel.button(BtnBezierSurface).current, s.bezierSurface);
    std::swap(app.editors.teaset.shown, s.teasetShown);
    SweptSurfaces& swept = app.editors.swept;
    std::swap(swept.shown, s.sweptShown);
    std::swap(swept.CurrentSegment, s.currentSegment);
    std::swap(swept.angles, s.angles);
    ProfileEditor& profile = app.editors.profileEditor;
    std::swap(profile.controlPoints, s.controlPoints);
    std::swap(profile.AxisHandles, s.axisHandles);
    // Only a step that replaced the object file carries one. The pointer stays set after the swap,
    // so redo finds the other file in it.
    if (s.file) std::swap(app.scene.object, *s.file);
    // A mapping chosen since the step applies to the object brought back.
    const uint8_t mapping = app.panel.option(BtnTexMapping);
    if (s.mapping != mapping) ComputeTexCoords(app.scene.mesh, static_cast<TexMapping>(mapping));
    // The mesh now in the state was shown under the current mapping, so that is what it is
    // labelled with. If a step kept under mapping 0 comes back while 2 is chosen, its coordinates
    // are computed for 2 and the state leaves marked 2.
    s.mapping = mapping;
}

void Account(History& h, const HistoryStep& step, bool add) {
    // The size is measured anew at each call, so a step must be taken off before its state changes
    // and added after; otherwise the unsigned total drifts or wraps.
    const size_t n = step.state.Bytes();
    h.bytes = add ? h.bytes + n : h.bytes - n;
}

// A drag under way would go on with an object that is no longer shown.
void EndDrags(AppState& app) {
    app.editors.meshEdit.selection = EditSelection{};
    app.editors.meshEdit.onPipe = false;
    app.editors.meshEdit.EditPressPosition = app.editors.meshEdit.EditDragPosition = 0;
    app.editors.profile.SegmentDragArmed = 0;
    app.editors.profile.ProfileDragActive = 0;
}

bool Travel(AppState& app, std::deque<HistoryStep>& from, std::deque<HistoryStep>& to, const std::string& verb,
            const char* none) {
    // An unfinished change becomes the newest undo step first, so Undo takes back just that. If it
    // changed something, it also empties redo, and Redo then reports that there is nothing.
    EndStep(app);
    if (from.empty()) {
        Say(app, none);
        return false;
    }
    History& h = app.history;
    HistoryStep step = std::move(from.back());
    from.pop_back();
    // Off before the exchange and on again after it, as the two objects may differ in size: a step
    // that held 2 MB and returns with 5 raises the total by 3.
    Account(h, step, false);
    EndDrags(app);
    Exchange(app, step.state);
    Account(h, step, true);
    Say(app, verb + step.name);
    to.push_back(std::move(step));
    // Exchange has changed the current options of two buttons, which the panel has to show.
    DrawPanel(app);
    return true;
}

bool SameSettings(const ObjectState& a, const ObjectState& b) {
    return a.currentObject == b.currentObject && a.bezierSurface == b.bezierSurface && a.mapping == b.mapping &&
           a.teasetShown == b.teasetShown && a.sweptShown == b.sweptShown && a.currentSegment == b.currentSegment &&
           std::memcmp(a.angles, b.angles, sizeof a.angles) == 0 &&
           std::memcmp(a.controlPoints, b.controlPoints, sizeof a.controlPoints) == 0 &&
           std::memcmp(a.axisHandles, b.axisHandles, sizeof a.axisHandles) == 0;
}

// The settings of the object shown, without a copy of the object.
ObjectState CaptureSettings(const AppState& app) {
    // The mesh stays empty and file null, so the result is fit for SameSettings but not for
    // SameObject. EndStep uses it to avoid a second mesh copy.
    ObjectState s;
    s.currentObject = app.panel.option(BtnCurrentObject);
    s.bezierSurface = app.panel.option(BtnBezierSurface);
    s.mapping = app.panel.option(BtnTexMapping);
    s.teasetShown = app.editors.teaset.shown;
    s.sweptShown = app.editors.swept.shown;
    s.currentSegment = app.editors.swept.CurrentSegment;
    std::memcpy(s.angles, app.editors.swept.angles, sizeof s.angles);
    std::memcpy(s.controlPoints, app.editors.profileEditor.controlPoints, sizeof s.controlPoints);
    std::memcpy(s.axisHandles, app.editors.profileEditor.AxisHandles, sizeof s.axisHandles);
    return s;
}

}  // namespace

size_t ObjectState::Bytes() const {
    size_t n = sizeof(ObjectState) + MeshBytes(mesh);
    if (file) {
        const TriangleSet& set = file->libraryTriangles;
        n += sizeof(ObjectFile) + VectorBytes(file->ObjectFileBuffer) + VectorBytes(set.vertices) +
             VectorBytes(set.triangles) + VectorBytes(set.uvs) + VectorBytes(set.materials) + VectorBytes(set.looks);
        // Here the pictures do count, unlike in LookBytes, because a state with a file keeps that
        // file's looks. A look may have no picture, hence the test before texels is followed.
        for (const MaterialLook& m : set.looks)
            if (m.texels) n += VectorBytes(*m.texels) + m.textureName.size();
    }
    return n;
}

ObjectState CaptureObject(const AppState& app) {
    ObjectState s = CaptureSettings(app);
    s.mesh = app.scene.mesh;
    return s;
}

bool SameObject(const ObjectState& a, const ObjectState& b) {
    // A state that carries a file never counts as the same, whatever its mesh, and the files
    // themselves are not compared.
    return !a.file && !b.file && SameMesh(a.mesh, b.mesh) && SameSettings(a, b);
}

void BeginStep(AppState& app, const std::string& name) {
    // A drag under way is over: what it did so far is its step, and what
    // it would do next would belong to no step.
    if (app.history.pending) {
        // This has to come before the new capture, which would overwrite the pending state and
        // lose the earlier change.
        EndStep(app);
        app.editors.profile.SegmentDragArmed = 0;
        app.editors.profile.ProfileDragActive = 0;
    }
    // A held handle names a vertex of the object before this step.
    app.editors.meshEdit.selection = EditSelection{};
    app.editors.meshEdit.onPipe = false;
    app.editors.meshEdit.EditPressPosition = app.editors.meshEdit.EditDragPosition = 0;
    // Copies the whole mesh, so the call belongs before the first change to the object; anything
    // altered earlier could not be undone by this step.
    app.history.pending = std::make_unique<HistoryStep>(HistoryStep{name, CaptureObject(app)});
}

void KeepReplacedFile(AppState& app, ObjectFile&& before) {
    // Takes effect only between BeginStep and EndStep; with no step pending the caller's file is
    // not moved from. A step given a file is recorded by EndStep without any comparison.
    if (app.history.pending) app.history.pending->state.file = std::make_unique<ObjectFile>(std::move(before));
}

bool EndStep(AppState& app) {
    History& h = app.history;
    if (!h.pending) return false;
    // Taking the step out leaves pending empty on every path below, so a step that changed nothing
    // is simply dropped.
    std::unique_ptr<HistoryStep> step = std::move(h.pending);
    const ObjectState& before = step->state;
    if (!before.file && SameMesh(before.mesh, app.scene.mesh) && SameSettings(before, CaptureSettings(app)))
        return false;
    // Redo steps lead on from an object that this change has replaced, so they go, and their bytes
    // must leave the total before the deque is cleared.
    for (HistoryStep& s : h.redo) Account(h, s, false);
    h.redo.clear();
    // Measured while the step still owns its arrays, which the move below takes away.
    Account(h, *step, true);
    h.undo.push_back(std::move(*step));
    // The oldest steps go first and the newest always stays, so even a step larger than
    // MaxHistoryBytes can be undone. Under a limit of 100, steps of 30, 40 and 50 total 120;
    // dropping the 30 leaves 90.
    while (h.undo.size() > 1 && (h.undo.size() > MaxHistorySteps || h.bytes > MaxHistoryBytes)) {
        Account(h, h.undo.front(), false);
        h.undo.pop_front();
    }
    return true;
}

// After steps A and B, one Undo leaves A in undo and B in redo, with B now holding the object as
// it was after B, which is what Redo needs to bring back.
bool Undo(AppState& app) { return Travel(app, app.history.undo, app.history.redo, "undo: ", "nothing to undo"); }

bool Redo(AppState& app) { return Travel(app, app.history.redo, app.history.undo, "redo: ", "nothing to redo"); }
