// The per-frame walk over faces, edges or vertices: prepares each one's
// per-vertex values for the current mode and calls the mode's rasterizer.
#pragma once

#include <cstdint>

#include "raster/raster.h"

struct Mesh;

constexpr int RenderModeCount = 18;
constexpr int ModeNameLength = 36;

// 18 fixed fields of 36 characters, blank padded, no terminators.
extern const char RenderModeNames[RenderModeCount][ModeNameLength + 1];

struct FrameInputs {
    uint8_t mode;
    const Mesh* mesh;
    const Maps* maps;
    uint32_t* image;  // ViewImage
    uint32_t* depth;  // DepthBuffer
    int width, height;
};

// The band a worker owns in a mode (whole view for the single-thread modes).
ScreenBand WorkerBand(uint8_t mode, int worker, int width, int height);

void DispatchFaces(const FrameInputs& in, int worker);
// The same walk confined to any band; the picture of a frame must not
// depend on how the view is cut into bands.
void DispatchFacesInBand(const FrameInputs& in, ScreenBand band);
// The same, walking only the given faces (in the order given): a band's
// share from a binning of the whole view. Line and point modes ignore it.
void DispatchFaceList(const FrameInputs& in, ScreenBand band, const uint32_t* faces, uint32_t count);

// The per-vertex values of one face in the current mode.
TriangleSetup PrepareTriangle(const FrameInputs& in, uint32_t faceIndex);

// Conversions the dispatch applies (exposed for the other per-vertex users).
int16_t SaturateToInt16(float value);   // round to nearest even, then saturate
int32_t RoundToInt32(float value);      // round to nearest even, saturated
MapCoord NormalMapIndex(float nx, float ny);
