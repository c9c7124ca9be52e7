// Small vector and 3 x 3 matrix helpers. A matrix is three rows; a vector
// is transformed as x*row0 + y*row1 + z*row2.
#pragma once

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
