// The 3D view: its size, its buffers, the rotation and zoom it is drawn
// with, and the texture-area rectangle laid over it.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "pipeline/frame_driver.h"
#include "platform/zeroed.h"

// The panel, the profile editor, the strip and their texts are drawn at
// uiScale times their size; the client area stays the screen plus the
// unscaled strip, so the view gives up what the scaled strip takes.
struct ViewGeometry {
    uint16_t ScreenWidth = 0, ScreenHeight = 0;
    int uiScale = 1;
    int stripHeight = 30;  // client rows above the view
    uint16_t ViewWidth = 0, ViewHeight = 0;
    int32_t ViewCentre[4] = {0, 0, 0, 0};
    float segmentLimit[2] = {0, 0};
    int16_t handleMin[2] = {6, 6};
    int16_t handleMax[2] = {0, 0};
};

// Odd screen sizes are rounded down to even before the view is derived.
ViewGeometry ComputeViewGeometry(int screenWidth, int screenHeight, int uiScale = 1);

constexpr int MaxUiScale = 4;
// The smallest screen a factor fits: above 1, the panel and the profile
// editor below it on screen, and beside them a view as large as the
// smallest screen's at factor 1.
int MinScreenWidth(int uiScale);
int MinScreenHeight(int uiScale);

// A client distance in the pixels of an image drawn at `scale`, rounded
// down, so that the pixel left of or above the image stays outside it.
inline int Unscaled(int distance, int scale) {
    return distance >= 0 ? distance / scale : -((-distance + scale - 1) / scale);
}

// Client column of the panel's and the profile editor's left edge.
int PanelLeft(const ViewGeometry& g);

// The view's own buffers come zeroed from the system: the frame clears and
// draws where it needs to, so that pages it never reaches (most of the pick
// buffer, unless something picks) are never written.
struct ViewBuffers {
    ZeroedVector<uint32_t> ViewImage;
    ZeroedVector<uint32_t> DepthBuffer;
    ZeroedVector<uint8_t> PickBuffer;  // 2- to 12-byte entries by writer
    ZeroedVector<uint8_t> ShadowMask;
    std::vector<uint32_t> PanelImage;
    std::vector<uint32_t> ProfileImage;
};

inline float StartViewScale(const ViewGeometry& g) { return static_cast<float>(g.ViewHeight / 2); }

bool ReserveViewBuffers(ViewBuffers& buffers, const ViewGeometry& geometry);

struct View {
    ViewGeometry geometry;
    ViewBuffers buffers;
    FrameVertices frame;
    // What the view's frames keep: where the last one left the view
    // untouched, and memory that lasts.
    FrameMemory memory;

    int32_t AngleX = 0, AngleY = 0, AngleZ = 0;  // 0..255, 2 pi / 256 a step
    float ViewScale = 0;
    float TextureArea[4] = {7.0f, 7.0f, 0, 0};  // left, top, right, bottom
    BandSharing sharing = BandSharing::Tiled;
    TileShape tiles;
};
