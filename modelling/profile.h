// The profile-curve editor: a 400 x 400 area with ten handles, eight the
// control points of two cubic Bezier segments, two the axis of the swept
// surfaces (its direction, and the pipe's radius as their distance).
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

constexpr int ProfileSize = 400;
constexpr int ProfileSamples = 24;  // per segment
constexpr uint8_t NoHandle = 255;
constexpr uint8_t FirstAxisHandle = 253;
constexpr uint8_t SecondAxisHandle = 254;

struct ProfileEditor {
    uint16_t controlPoints[8][2] = {};  // x, y in editor pixels; 0..3 segment 0, 4..7 segment 1
    uint16_t AxisHandles[2][2] = {{15, 15}, {30, 30}};
    Vec3 ProfilePoints[2 * ProfileSamples] = {};  // (x, y, 0), entries 24s.. of segment s
};

// A drag that began in the editor's area: a handle, or the turn of the
// current segment outside it.
struct ProfileDrag {
    int32_t ProfileDragActive = 0;
    int32_t ProfileDragHandle = 0;
    uint8_t SegmentDragArmed = 0;
};

// Reseeds and draws x then y of every control point, 0..398.
void RandomiseProfile(ProfileEditor& editor, uint16_t& randomState, uint16_t seed);

// Repaints the 400 x 400 image (the colour in the low three bytes, the
// handle under each pixel in the top byte) and resamples both segments.
void RedrawProfileEditor(ProfileEditor& editor, uint32_t* image);

// The 24 samples t = 1/24 .. 24/24 of one segment, each plotted white.
void EvaluateBezierSegment(const Vec3 control[4], Vec3 destination[ProfileSamples], uint32_t* image);

// The 5 x 5 square left of the point, which carries the handle's identifier.
void DrawHandle(uint32_t* image, int x, int y, uint32_t colour, uint8_t identifier);

// The handle under an editor pixel, NoHandle for none or outside the area.
uint8_t ProfileHandleAt(const uint32_t* image, int x, int y);

// A dragged handle follows the pointer, kept inside the area.
void MoveProfileHandle(ProfileEditor& editor, uint8_t handle, int x, int y);

// Direction from the first axis handle to the second, and their distance.
Vec3 ProfileAxis(const ProfileEditor& editor);
float ProfileAxisLength(const ProfileEditor& editor);
