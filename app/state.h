// The application's whole state, owned by one value that the frame loop,
// the window procedure and the commands share. Lower layers get the pieces
// they need passed explicitly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/panel.h"
#include "formats/object.h"
#include "maps/maps.h"
#include "maps/texture_file.h"
#include "mesh/mesh.h"

struct ViewGeometry {
    uint16_t ScreenWidth = 0, ScreenHeight = 0;
    uint16_t ViewWidth = 0, ViewHeight = 0;
    int32_t ViewCentre[4] = {0, 0, 0, 0};
    float SegmentLimit[2] = {0, 0};
    int16_t HandleMin[2] = {6, 6};
    int16_t HandleMax[2] = {0, 0};
};

// Odd screen sizes are rounded down to even before the view is derived.
ViewGeometry ComputeViewGeometry(int screenWidth, int screenHeight);

struct ViewBuffers {
    std::vector<uint32_t> ViewImage;
    std::vector<uint32_t> DepthBuffer;
    std::vector<uint8_t> PickBuffer;  // 2-, 4- or 6-byte entries by writer
    std::vector<uint8_t> ShadowMask;
    std::vector<uint32_t> PanelImage;
    std::vector<uint32_t> ProfileImage;
};

bool ReserveViewBuffers(ViewBuffers& buffers, const ViewGeometry& geometry);

struct InputState {
    uint16_t PendingCommand = 0;
    uint32_t RotateDragStart = 0;
    uint32_t CustomAngles = 0;
    uint8_t TextureHandleDrag = 0;
    uint8_t RightButtonHeld = 0;
    uint32_t RightDragPosition = 0;
    uint32_t EditPressPosition = 0;
    uint32_t EditDragPosition = 0;
    uint8_t SegmentDragArmed = 0;
    int32_t ProfileDragActive = 0;
    int32_t ProfileDragHandle = 0;
};

struct AppState {
    ViewGeometry geometry;
    ViewBuffers buffers;
    Mesh mesh;
    Maps maps;
    Panel panel;
    InputState input;
    ObjectFile object;
    std::string objectPath;  // for what is said about the file

    int32_t AngleX = 0, AngleY = 0, AngleZ = 0;
    float ViewScale = 0;
    float TextureArea[4] = {7.0f, 7.0f, 0, 0};  // left, top, right, bottom

    // Written by their buttons' commands; the divisor and the samples start
    // at values that none of the options gives.
    int32_t DisplaceDivisor = 5800;
    uint32_t TransparentColour = 0x00FFFFFF;
    int32_t PipeSamples = 12;

    RawTextureFile rawTexture;

    bool quitPosted = false;
    int quitCode = 0;

    uint8_t RenderMode() const { return panel.option(BtnDrawModel); }
};
