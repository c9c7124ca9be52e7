// Undo and redo of every change to the object. A step keeps the whole
// object as it was, derived data and all, with the settings that say what
// it is; undoing swaps it with the current one, so that a step of any size
// is taken back at once and redone by the same swap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "formats/object.h"
#include "mesh/mesh.h"
#include "modelling/profile.h"
#include "modelling/swept.h"

struct AppState;

// The object and what follows it through undo: the panel options that
// choose it, what the patch set, swept surface and profile editor say
// about it, and, for a step that read another file, the object file.
struct ObjectState {
    Mesh mesh;
    uint8_t currentObject = 0, bezierSurface = 0;
    uint8_t mapping = 0;  // the texture coordinates were computed with it
    int teasetShown = -1;
    bool sweptShown = false;
    uint8_t currentSegment = 0;
    SegmentAngles angles[2];
    uint16_t controlPoints[8][2] = {};
    uint16_t axisHandles[2][2] = {};
    std::unique_ptr<ObjectFile> file;  // only when the step changed the object file

    size_t Bytes() const;
};

struct HistoryStep {
    std::string name;  // what the user did, as the messages say it
    ObjectState state;
};

// Both lists are bounded together: at most MaxHistorySteps steps and
// MaxHistoryBytes of kept objects, the oldest undo steps dropped first;
// the newest step is always kept.
constexpr size_t MaxHistorySteps = 64;
constexpr size_t MaxHistoryBytes = size_t{512} << 20;

struct History {
    std::deque<HistoryStep> undo, redo;
    size_t bytes = 0;
    // The object before a step under way (a command, a drag), until it ends.
    std::unique_ptr<HistoryStep> pending;
};

// Starts a step: keeps the object as it is now. A step already under way
// is ended first, and with it a segment or profile drag; a handle held
// is let go.
void BeginStep(AppState& app, const std::string& name);
// Ends the step under way: kept when the object changed, forgotten when it
// did not. True when it was kept.
bool EndStep(AppState& app);
// A step that replaced the object file hands the file it replaced here.
void KeepReplacedFile(AppState& app, ObjectFile&& before);

// Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y); each says what it did on standard
// error. False when there was nothing to take back or bring back.
bool Undo(AppState& app);
bool Redo(AppState& app);

// The whole object state equal, byte for byte.
bool SameObject(const ObjectState& a, const ObjectState& b);
ObjectState CaptureObject(const AppState& app);
