// One frame of the 3D view, from the rotation angles to the window: a list
// of passes (pipeline/passes.h) over one frame state. The driver knows
// nothing of the program around it: it is told what to draw and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/vecmath.h"
#include "modelling/mesh_edit.h"
#include "pipeline/face_bins.h"
#include "raster/modes.h"
#include "raster/raster.h"

struct Maps;
struct FrameTiming;
class WorkerPool;

// The control net of a patch set: its control points in object space and
// 16 indices into them a patch.
struct ControlNet {
    const Vec3* points = nullptr;
    size_t pointCount = 0;
    const uint16_t* patches = nullptr;
    size_t indexCount = 0;  // none: no net
};

// Drawn over the finished object, in this order.
struct FrameOverlays {
    ControlNet net;
    bool textureArea = false;
    float TextureArea[4] = {0, 0, 0, 0};  // left, top, right, bottom
    // The box around this frame's vertices [segmentFirst, segmentFirst +
    // segmentCount), those that exist, kept between (1, 1) and the limit.
    bool segmentOutline = false;
    uint32_t segmentFirst = 0, segmentCount = 0;
    float segmentLimit[2] = {0, 0};
    // The handles of mesh editing, last: their pick entries replace all others.
    EditMode edit = EditMode::Off;

    bool Any() const { return net.indexCount || textureArea || segmentOutline || edit != EditMode::Off; }
};

struct LongPipe;

// The long pipe's path and control points, shown instead of the object
// while they are edited; a drag of control points shows where they would go.
struct PipeView {
    LongPipe* pipe = nullptr;  // none: the object is shown
    bool bspline = false;
    EditSelection selection;
    float dx = 0, dy = 0;
};

// Where the finished view goes in the window; none: it stays in the view's
// image (tests, benchmarks).
struct PresentTo {
    bool on = false;
    int x = 0, y = 0;
};

// How a frame is shared among the threads: many small bands taken in turn
// by whoever is free, or the mode's fixed halves and quarters (--workers
// fixed), each walking the whole mesh.
enum class BandSharing : uint8_t { Tiled, Fixed };

// The tiles' rows and columns when a benchmark sets them; 0: the frame's
// choice.
struct TileShape {
    int rows = 0, columns = 0;
};

// What one frame shows, and how it is shared out.
struct FrameRequest {
    RenderMode mode = StartMode;
    bool motionBlur = false;  // fade the last frame instead of clearing it
    int32_t AngleX = 0, AngleY = 0, AngleZ = 0;
    float ViewScale = 0;
    FrameDrag drag;
    FrameOverlays overlays;
    PipeView pipeView;
    PresentTo present;
    BandSharing sharing = BandSharing::Tiled;
    TileShape tiles;
};

// What the last frame left in the view: outside the rectangle [x0, x1) x
// [y0, y1) the image is black and the depth holds the clear value of
// `depth`, so that the next frame need clear only the rectangle. The frame
// keeps it, and forgets it when anything besides the object drew (the
// overlays, the long-pipe view).
struct ViewClear {
    bool known = false;
    DepthFormat depth = DepthFormat::Integer;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Finer, when bandRows is not 0: in tile k of rows [b * bandRows,
    // (b + 1) * bandRows) and columns [j * bandColumns, (j + 1) *
    // bandColumns), with b, j = k / slices, k % slices, only the columns
    // [bandLeft[k], bandRight[k]) can differ from the clear (none where
    // left >= right).
    int bandRows = 0;
    int bandColumns = 0;
    std::vector<uint16_t> bandLeft, bandRight;
};

// What the bands of a frame share, prepared once before they start; kept
// between frames so that its memory lasts.
struct FrameScratch {
    FaceBins bins;
    std::vector<VertexSetup> vertices;
    std::vector<LineEnd> lineEnds;
    std::vector<PackedPoint> nodes;
    std::vector<PackedPoint> shadowPoints;
    FaceBins shadowBins;
    // One a slot of the pool, for the modes that light a band at its end.
    std::vector<ShadeBuffer> shade;
    // How long each tile took last frame, and the order they are handed
    // out in: the slowest first, so that the last to finish is a quick one.
    std::vector<float> bandCost;
    std::vector<uint16_t> bandOrder;
    // The tiles' height and width last frame.
    int tileRows = 0;
    int tileColumns = 0;
};

// What the window was last sent of the view: black outside [x0, x1) x
// [y0, y1) when known, so that the next present need send only that and
// where the next frame drew.
struct ViewSent {
    bool known = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What a view's frames leave for the next: where they drew, and memory
// that is kept so that it lasts.
struct FrameMemory {
    ViewClear clear;
    ViewSent sent;
    FrameScratch scratch;
    // Where a benchmark wants each frame's items timed; none: not timed.
    FrameTiming* timing = nullptr;
};

// Where it is drawn: the view's buffers, its size and centre, and the
// record the frame's view-space vertices are left in.
struct ViewTargets {
    uint32_t* ViewImage;
    uint32_t* DepthBuffer;
    uint8_t* PickBuffer;
    size_t PickBytes;
    uint8_t* ShadowMask;
    int width, height;
    int32_t centreX, centreY;
    FrameVertices* vertices;
    // Kept between frames by the owner of the view; none: every frame
    // clears the whole view.
    FrameMemory* memory = nullptr;
};

// The rotation the frame was projected with, unscaled and scaled; mesh
// editing inverts it.
struct FrameResult {
    Matrix3 rotation;
    Matrix3 scaled;
    double presentSeconds = 0;  // of the copy to the window
};

FrameResult FrameDriver(const FrameRequest& request, const ViewTargets& targets, const Mesh& mesh, const Maps& maps,
                        WorkerPool& pool);
