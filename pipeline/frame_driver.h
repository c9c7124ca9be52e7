// One frame of the 3D view, from the rotation angles to the finished image.
#pragma once

#include <cstdint>

#include "mesh/vecmath.h"
#include "raster/raster.h"

struct AppState;
class WorkerPool;

// The scaled rotation matrix the frame was projected with; mesh editing
// inverts it.
struct FrameResult {
    Matrix3 rotation;
    Matrix3 scaled;
};

FrameResult FrameDriver(AppState& app, WorkerPool& pool);

Matrix3 RotationFromAngles(int32_t angleX, int32_t angleY, int32_t angleZ);

// Fades the view in place, one pass of the averaging blur.
void MotionBlur(uint32_t* image, int width, int height);

void DrawTextureArea(AppState& app);

struct Maps;
// The spot-light mode's background: the texture over the whole view, behind
// every face (rows and columns from 1), drawn in the given band only.
void PaintBackground(uint32_t* image, uint32_t* depth, int width, int height, const Maps& maps, ScreenBand band);
