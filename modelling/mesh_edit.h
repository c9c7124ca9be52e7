// Mesh editing: yellow handles over vertices, triangles or edges, picked
// through the pick buffer, dragged in the plane of the screen. The same
// press and release move the long pipe's control points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/mesh.h"
#include "mesh/vecmath.h"

// The "edit mesh." options, in panel order.
enum class EditMode : uint8_t { Off = 0, Vertex = 1, Face = 2, Edge = 3 };

// Each part is empty when zero: the vertex number plus one; a triangle's
// three vertex numbers (empty when the first two are both 0); an edge's
// first number plus one and its second.
struct EditSelection {
    uint32_t vertex = 0;
    uint32_t face[3] = {0, 0, 0};
    uint32_t edge[2] = {0, 0};

    bool Holds() const { return vertex != 0 || face[0] != 0 || face[1] != 0 || edge[0] != 0; }
};

// A drag of mesh elements or of the long pipe's control points, from the
// press that picked them to the release.
struct MeshEditor {
    EditSelection selection;
    bool onPipe = false;             // the press picked control points of the long pipe
    uint32_t EditPressPosition = 0;  // view positions, x in the low half
    uint32_t EditDragPosition = 0;
    // The rotation of the last frame and its copy scaled by the view scale
    // (of the long-pipe view while that is shown): subdivision and the
    // release undo them.
    Matrix3 rotation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    Matrix3 scaled = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

    // Drag less press, per signed 16-bit half.
    float DragX() const { return static_cast<int16_t>(EditDragPosition) - static_cast<int16_t>(EditPressPosition); }
    float DragY() const {
        return static_cast<int16_t>(EditDragPosition >> 16) - static_cast<int16_t>(EditPressPosition >> 16);
    }
};

// The view's pixels and pick entries that handles are drawn into. Handles
// are drawn only on rows rowBegin .. rowEnd - 1, so that workers can share
// an overlay by bands and give the picture of one.
struct PickTarget {
    uint32_t* image;
    uint8_t* pick;  // one entry per pixel, 4, 8 or 12 bytes wide by writer
    int width, height;
    int rowBegin = 0, rowEnd = 1 << 30;
};

// Entry width of the pick buffer for a press or release: one vertex number
// (4 bytes) in vertex editing and while the long pipe is edited, two in
// edge editing, three in face editing.
int PickEntryBytes(EditMode mode, bool pipeEditing);

// Handles with the vertex numbers as identities (4-byte entries), drawn
// only when 4 <= x < width - 4 and 4 <= y < height - 4.
void DrawVertexHandles(const PickTarget& target, const Vec3* screen, size_t count);
// The whole overlay of a mode, in index order, later handles winning
// shared pixels. Nothing for Off.
void DrawEditOverlay(const PickTarget& target, EditMode mode, const Vec3* screen, const Face* faces,
                     size_t faceCount, size_t vertexCount);

class WorkerPool;
// The same picture drawn by the workers, each on its own rows of the
// handles' extent; small overlays are drawn here.
void DrawEditOverlayOnWorkers(WorkerPool& pool, const PickTarget& target, EditMode mode, const Vec3* screen,
                              const Face* faces, size_t faceCount, size_t vertexCount);

// Selects what the pick buffer holds at view position (x, y). False, and
// the selection unchanged, on a pixel without a handle or outside the view.
bool EditPress(EditSelection& selection, const PickTarget& target, int entryBytes, int x, int y);

// The distinct vertex numbers a selection moves; at most six.
size_t SelectedVertices(const EditSelection& selection, uint32_t out[6]);

// Shows a drag in progress: adds (dx, dy) to the screen positions of the
// selected vertices. Numbers at or beyond count are left out: the object
// may have changed under a held button.
void ApplyEditDrag(const EditSelection& selection, float dx, float dy, Vec3* screen, size_t count);
// The same drag as the frame is asked to show it.
FrameDrag EditDrag(const EditSelection& selection, float dx, float dy);

// Makes a drag permanent: every selected vertex takes its screen position
// moved by (dx, dy), less the centre, through the inverse of the scaled
// rotation, as its new position. False when nothing moved.
bool EditRelease(const EditSelection& selection, const Matrix3& scaled, float centreX, float centreY,
                 Vec3* positions, const Vec3* screen, size_t count, float dx = 0, float dy = 0);
