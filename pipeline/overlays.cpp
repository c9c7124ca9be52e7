#include "pipeline/overlays.h"

#include <cmath>

#include "raster/pick_handle.h"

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
    for (int k = 0; k < 12; ++k) segment(indices[k], indices[k + 4]);
}

void DrawPatchHandles(uint32_t* viewImage, std::vector<uint8_t>& pickBuffer, int viewWidth, int viewHeight,
                      const Vec3* screenPoints, const uint16_t* indices, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        const Vec3& p = screenPoints[indices[k]];
        DrawPickHandle(viewImage, pickBuffer, viewWidth, p.x, p.y, indices[k], 4, viewWidth - 4, viewHeight - 4);
    }
}

void DrawSegmentRectangle(const DrawContext& target, const Vec3* screenVertices, uint32_t first, uint32_t count,
                          uint32_t vertexCount, float limitX, float limitY) {
    // Another object may have replaced the surface: outline only what exists.
    if (first >= vertexCount) return;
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
        corner[0][axis] = static_cast<int>(std::nearbyint(std::fmin(std::fmax(lo[axis], 1.0f), limit[axis])));
        corner[1][axis] = static_cast<int>(std::nearbyint(std::fmin(std::fmax(hi[axis], 1.0f), limit[axis])));
    }
    DrawRect(target, corner[0][0], corner[0][1], corner[1][0], corner[1][1]);
}
