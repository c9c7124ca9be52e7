// One frame of the 3D view, from the rotation angles to the finished image.
// The driver knows nothing of the program around it: it is told what to
// draw and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/vecmath.h"
#include "mesh/view_math.h"
#include "pipeline/face_bins.h"
#include "raster/modes.h"
#include "raster/raster.h"

struct Maps;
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
    float SegmentLimit[2] = {0, 0};
};

// What one frame shows.
struct FrameRequest {
    RenderMode mode = StartMode;
    bool motionBlur = false;  // fade the last frame instead of clearing it
    int32_t AngleX = 0, AngleY = 0, AngleZ = 0;
    float ViewScale = 0;
    FrameDrag drag;
    FrameOverlays overlays;
};

// What the last frame left in the view: outside the rectangle [x0, x1) x
// [y0, y1) the image is black and the depth holds the clear value of
// `depth`, so that the next frame need clear only the rectangle. Whoever
// else draws into the view must forget it (known = false).
struct ViewClear {
    bool known = false;
    DepthFormat depth = DepthFormat::Integer;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Finer, when bandRows is not 0: in the band of rows [k * bandRows,
    // (k + 1) * bandRows) only the columns [bandLeft[k], bandRight[k])
    // can differ from the clear (none where left >= right).
    int bandRows = 0;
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
    // How long each band took last frame, and the order they are handed
    // out in: the slowest first, so that the last to finish is a quick one.
    std::vector<float> bandCost;
    std::vector<uint16_t> bandOrder;
};

// What a view's frames leave for the next: where they drew, and memory
// that is kept so that it lasts.
struct FrameMemory {
    ViewClear clear;
    FrameScratch scratch;
};

// Where it is drawn: the view's buffers, its size and centre, and the
// record the frame's view-space vertices are left in.
struct ViewTargets {
    uint32_t* ViewImage;
    uint32_t* DepthBuffer;
    std::vector<uint8_t>* PickBuffer;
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
};

FrameResult FrameDriver(const FrameRequest& request, const ViewTargets& targets, const Mesh& mesh, const Maps& maps,
                        WorkerPool& pool);

// Fades the view in place, one pass of the averaging blur.
void MotionBlur(uint32_t* image, int width, int height);

// The texture-area frame and its two corner handles.
void DrawTextureArea(const ViewTargets& targets, const float area[4]);
// The net projected with the frame's scaled rotation, its handles in the
// pick buffer (cleared first).
void DrawControlNet(const ViewTargets& targets, const Matrix3& scaled, const ControlNet& net);

// The spot-light mode's background: the texture over the whole view, behind
// every face (rows and columns from 1), drawn in the given band only.
void PaintBackground(uint32_t* image, uint32_t* depth, int width, int height, const Maps& maps, ScreenBand band);
