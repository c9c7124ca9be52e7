// How the view turns and shifts what it shows: the rotation of its angles
// and the screen offset of vertices being dragged. The frame, the editors
// and the swept surfaces all use the same arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/vecmath.h"

// Angles in steps of 2 pi / 256; sines in extended precision, stored as floats.
Matrix3 RotationFromAngles(int32_t angleX, int32_t angleY, int32_t angleZ);

// Vertices shown moved by a drag that is not yet made permanent.
struct FrameDrag {
    uint32_t vertices[6] = {};
    size_t count = 0;  // none: nothing is dragged
    float dx = 0, dy = 0;
};

// Adds the drag to those of its vertices below count.
void ApplyFrameDrag(const FrameDrag& drag, Vec3* screen, size_t count);
// The same for those in [first, end), so that chunks of the vertices can
// take their share side by side.
void ApplyFrameDrag(const FrameDrag& drag, Vec3* screen, size_t first, size_t end);
