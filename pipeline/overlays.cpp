/*
 * Draws what lies over the finished object, or the long pipe's editing view in its place, into the
 * view's image and pick buffer. Both passes do all their work in their plan function, in a fixed
 * order, because later drawing covers earlier drawing and each pick-buffer reset wipes the handles
 * already there. They read positions that must already be projected, and set the frame's touched
 * flag when they draw. The helpers round positions to whole pixels before drawing lines and
 * rectangles, and the hit test for the texture-area corners repeats that rounding instead of
 * reading the pick buffer.
 */
#include "pipeline/overlays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "pipeline/frame_state.h"
#include "pipeline/passes.h"
#include "modelling/long_pipe.h"
#include "raster/fill.h"
#include "raster/pick_handle.h"

namespace {

// Over the finished object, one after another.
int Plan(FrameState& s) {
    const FrameOverlays& o = s.request.overlays;
    const ViewTargets& t = s.t;
    // Handles of earlier frames must not be picked where none is drawn now.
    if (o.textureArea) ResetPickBuffer(t.PickBuffer, t.PickBytes, static_cast<size_t>(t.width) * t.height);
    // The net comes before the texture area because DrawControlNet zeroes the pick entries; the
    // other way round it would erase the two corner handles.
    if (o.net.indexCount) DrawControlNet(t, s.result.scaled, o.net);
    if (o.textureArea) DrawTextureArea(t, o.TextureArea);
    if (o.segmentOutline) {
        const DrawContext target{t.ViewImage, t.width, 0x0000FF00};
        DrawSegmentRectangle(target, t.vertices->ScreenVertices.data(), o.segmentFirst, o.segmentCount,
                             s.mesh.VertexCount, o.segmentLimit[0], o.segmentLimit[1]);
    }
    if (o.textureArea || o.net.indexCount || o.segmentOutline) s.touched = true;
    // Without room for the object's vertices there is nothing to hold.
    if (o.edit != EditMode::Off && &s.mesh != &s.noObject) {
        // Drops the entries of the net and texture-area handles drawn above, so only the editing
        // handles can be picked from the buffer. TextureAreaHandleAt still finds its corners, as
        // it works from the area.
        ResetPickBuffer(t.PickBuffer, t.PickBytes, static_cast<size_t>(t.width) * t.height);
        const PickTarget target{t.ViewImage, t.PickBuffer, t.width, t.height};
        DrawEditOverlayOnWorkers(s.pool, target, o.edit, t.vertices->ScreenVertices.data(), s.mesh.FaceArray.data(),
                                 s.mesh.FaceCount, s.mesh.VertexCount);
        s.touched = true;
    }
    // No items: the pass has no item function, so the plan must not ask for any.
    return 0;
}

// The long pipe's editing view in place of the object, cleared first, with
// the handles of its control points.
int PipePlan(FrameState& s) {
    const PipeView& v = s.request.pipeView;
    const ViewTargets& t = s.t;
    const PickTarget target{t.ViewImage, t.PickBuffer, t.width, t.height};
    DrawPipeEditingView(*v.pipe, s.result.scaled, static_cast<float>(t.centreX), static_cast<float>(t.centreY),
                        v.bspline, v.selection, v.dx, v.dy, target);
    // Reset after the view and before the handles, so that the handles' entries are the ones left
    // in the buffer.
    ResetPickBuffer(t.PickBuffer, t.PickBytes, static_cast<size_t>(t.width) * t.height);
    DrawPipeHandles(*v.pipe, target);
    s.touched = true;
    return 0;
}

}  // namespace

const Pass pass::Overlays = {"overlays", Grain::Bands, true, Plan, nullptr, 0, nullptr};
const Pass pass::PipeView = {"pipe view", Grain::Bands, true, PipePlan, nullptr, 0, nullptr};

void DrawTextureArea(const ViewTargets& t, const float area[4]) {
    int left = static_cast<int>(std::nearbyint(area[0]));
    int top = static_cast<int>(std::nearbyint(area[1]));
    int right = static_cast<int>(std::nearbyint(area[2]));
    int bottom = static_cast<int>(std::nearbyint(area[3]));
    DrawContext draw{t.ViewImage, t.width, 0x0000FF00};
    DrawRect(draw, left, top, right, bottom);
    DrawPickHandle(t.ViewImage, t.PickBuffer, t.width, static_cast<float>(left), static_cast<float>(top), PickTextureTopLeft, 4,
                   t.width - 4, t.height - 4);
    DrawPickHandle(t.ViewImage, t.PickBuffer, t.width, static_cast<float>(right), static_cast<float>(bottom), PickTextureBottomRight,
                   4, t.width - 4, t.height - 4);
}

// The corners are tested in reverse drawing order, so where the handles overlap the one on top
// wins.
int TextureAreaHandleAt(const float area[4], int width, int height, int x, int y) {
    // As DrawTextureArea and DrawPickHandle place them.
    auto covers = [&](float fx, float fy) {
        const double cx = std::nearbyint(fx), cy = std::nearbyint(fy);
        // Written as a negated test so that a corner that is not a number also gives no handle. At
        // a width of 640 the centre must lie in columns 5 to 635.
        if (!(cx > 4 && cx < width - 4 && cy > 4 && cy < height - 4)) return false;
        // Six pixels each way, one more before the centre than after: a centre at column 100
        // covers 97 to 102.
        return cx - 3 <= x && x <= cx + 2 && cy - 3 <= y && y <= cy + 2;
    };
    if (covers(area[2], area[3])) return 1;
    if (covers(area[0], area[1])) return 2;
    return 0;
}

// Indices in net.patches must be below the number of points projected here, since the rest of the
// array is never set.
void DrawControlNet(const ViewTargets& t, const Matrix3& scaled, const ControlNet& net) {
    std::array<Vec3, 512> screen;  // every set has fewer control points
    const float cx = static_cast<float>(t.centreX), cy = static_cast<float>(t.centreY);
    const size_t points = std::min(net.pointCount, screen.size());
    for (size_t i = 0; i < points; ++i) {
        const Vec3 p = Transform(scaled, net.points[i]);
        screen[i] = {p.x + cx, p.y + cy, p.z};
    }
    const size_t pixels = static_cast<size_t>(t.width) * t.height;
    std::memset(t.PickBuffer, 0, 4 * pixels);
    const DrawContext target{t.ViewImage, t.width, 0x0000FF00};
    // Steps by whole patches: with 40 indices the nets at 0 and 16 are drawn and the last 8 give
    // no segments.
    for (size_t p = 0; p + 16 <= net.indexCount; p += 16)
        DrawPatchNet(target, screen.data(), &net.patches[p], t.width, t.height);
    DrawPatchHandles(t.ViewImage, t.PickBuffer, t.width, t.height, screen.data(), net.patches, net.indexCount);
}

void DrawPatchNet(const DrawContext& target, const Vec3* screenPoints, const uint16_t indices[16], int viewWidth,
                  int viewHeight) {
    auto segment = [&](uint16_t from, uint16_t to) {
        const float x0 = std::nearbyint(screenPoints[from].x), y0 = std::nearbyint(screenPoints[from].y);
        const float x1 = std::nearbyint(screenPoints[to].x), y1 = std::nearbyint(screenPoints[to].y);
        auto inside = [&](float x, float y) { return x > 0 && x <= viewWidth - 1 && y > 0 && y <= viewHeight - 1; };
        if (!inside(x0, y0) || !inside(x1, y1)) return;  // a segment is drawn whole or not at all
        DrawLine(target, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
    };
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 3; ++j) segment(indices[4 * r + j], indices[4 * r + j + 1]);
    // The 16 points lie row by row, so k + 4 is the same column one row on: 5 joins 9. Stopping at
    // 12 keeps the last row from reaching past the patch.
    for (int k = 0; k < 12; ++k) segment(indices[k], indices[k + 4]);
}

void DrawPatchHandles(uint32_t* viewImage, uint8_t* pickBuffer, int viewWidth, int viewHeight,
                      const Vec3* screenPoints, const uint16_t* indices, size_t count) {
    // A control point shared by several patches is drawn once per entry, each time with the same
    // index.
    for (size_t k = 0; k < count; ++k) {
        const Vec3& p = screenPoints[indices[k]];
        DrawPickHandle(viewImage, pickBuffer, viewWidth, p.x, p.y, indices[k], 4, viewWidth - 4, viewHeight - 4);
    }
}

void DrawSegmentRectangle(const DrawContext& target, const Vec3* screenVertices, uint32_t first, uint32_t count,
                          uint32_t vertexCount, float limitX, float limitY) {
    // Another object may have replaced the surface: outline only what exists.
    if (first >= vertexCount) return;
    // With first 10, count 8 and 15 vertices, the box covers vertices 10 to 14.
    const uint32_t end = first + count < vertexCount ? first + count : vertexCount;
    float lo[2] = {screenVertices[first].x, screenVertices[first].y}, hi[2] = {lo[0], lo[1]};
    for (uint32_t i = first + 1; i < end; ++i) {
        lo[0] = std::fmin(lo[0], screenVertices[i].x), hi[0] = std::fmax(hi[0], screenVertices[i].x);
        lo[1] = std::fmin(lo[1], screenVertices[i].y), hi[1] = std::fmax(hi[1], screenVertices[i].y);
    }
    // Both corners stay inside the view, so the frame can never leave it.
    const float limit[2] = {limitX, limitY};
    int corner[2][2];
    for (int axis = 0; axis < 2; ++axis) {
        // The limit is applied last, so it wins over the lower bound of 1. With a limit of 639, a
        // box from -20 to 900 becomes 1 to 639, and one wholly left of the view collapses onto
        // column 1.
        corner[0][axis] = static_cast<int>(std::nearbyint(std::fmin(std::fmax(lo[axis], 1.0f), limit[axis])));
        corner[1][axis] = static_cast<int>(std::nearbyint(std::fmin(std::fmax(hi[axis], 1.0f), limit[axis])));
    }
    DrawRect(target, corner[0][0], corner[0][1], corner[1][0], corner[1][1]);
}
