// Small vector and 3 x 3 matrix helpers. A matrix is three rows; a vector
// is transformed as x*row0 + y*row1 + z*row2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/mesh.h"

struct Matrix3 {
    float m[9];
};

// The processor's 12-bit estimates, without a refinement step: the shading
// was tuned on them and nothing needs more.
float FastRsqrt(float x);
float FastRcp(float x);

Vec3 Subtract3(Vec3 a, Vec3 b);
Vec3 Cross3(Vec3 a, Vec3 b);
float Dot3(Vec3 a, Vec3 b);
// A vector without a usable length becomes the zero vector.
void Normalise3(Vec3& v);
Matrix3 InvertMatrix3(const Matrix3& m);
Matrix3 BuildRotationMatrix(float sinA, float cosA, float sinB, float cosB, float sinC, float cosC);
Matrix3 AxisRotationMatrix(Vec3 u, float s, float c);
void TransformVectors(const Matrix3& m, const Vec3* source, Vec3* destination, size_t count);
void ScaleMatrix(Matrix3& m, float k);
Vec3 Transform(const Matrix3& m, Vec3 v);

// How the view turns and shifts what it shows, the same for the frame, the
// editors and the swept surfaces.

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
