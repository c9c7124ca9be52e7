/*
 * Does the arithmetic on vectors and 3 x 3 matrices, with rotations and drag offsets built on top
 * of it. Normalise3 scales by the reciprocal square root estimate, so its unit vectors are unit
 * only to about 12 bits. RotationFromAngles passes sines and cosines to BuildRotationMatrix, and
 * TransformVectors runs Transform over an array. No state is kept between calls.
 */
#include "mesh/vecmath.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>

float FastRsqrt(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
float FastRcp(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }

Vec3 Subtract3(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 Cross3(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float Dot3(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Normalise3(Vec3& v) {
    // A zero, denormal, overflowing or NaN length has no direction; the estimate would
    // give inf or NaN there, and a NaN normal later indexes the maps out of range.
    float d = Dot3(v, v);
    // The test is on the squared length, so vectors shorter than about 1.1e-19 or longer than
    // about 1.8e19 also become zero. Its negated form catches NaN, which fails both comparisons.
    if (!(d >= FLT_MIN && d <= FLT_MAX)) {
        v = {0.0f, 0.0f, 0.0f};
        return;
    }
    float k = FastRsqrt(d);
    v = {v.x * k, v.y * k, v.z * k};
}

Matrix3 InvertMatrix3(const Matrix3& a) {
    const float* m = a.m;
    float det = m[0] * m[4] * m[8] + m[3] * m[7] * m[2] + m[6] * m[1] * m[5] - m[0] * m[7] * m[5] -
                m[6] * m[4] * m[2] - m[3] * m[1] * m[8];
    Matrix3 r = {{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                  m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                  m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]}};
    // The cofactors, already transposed, over the determinant. A singular matrix leaves inf or NaN
    // here, so the caller has to test the result, as EditRelease does.
    for (float& e : r.m) e /= det;
    return r;
}

// With vectors as rows this turns by C about x first, then B about y, then A about z.
Matrix3 BuildRotationMatrix(float sA, float cA, float sB, float cB, float sC, float cC) {
    return {{cB * cA, cB * sA, -sB,                                  //
             sC * sB * cA - cC * sA, sC * sB * sA + cC * cA, sC * cB,  //
             cC * sB * cA + sC * sA, cC * sB * sA - sC * cA, cC * cB}};
}

// u must have unit length. For u = (0, 0, 1), s = 1, c = 0 the first row is (0, 1, 0): x turns
// towards y.
Matrix3 AxisRotationMatrix(Vec3 u, float s, float c) {
    float t = 1 - c;
    return {{c + u.x * u.x * t, u.x * u.y * t + u.z * s, u.x * u.z * t - u.y * s,  //
             u.x * u.y * t - u.z * s, c + u.y * u.y * t, u.y * u.z * t + u.x * s,  //
             u.x * u.z * t + u.y * s, u.y * u.z * t - u.x * s, c + u.z * u.z * t}};
}

Vec3 Transform(const Matrix3& m, Vec3 v) {
    return {v.x * m.m[0] + v.y * m.m[3] + v.z * m.m[6], v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7],
            v.x * m.m[2] + v.y * m.m[5] + v.z * m.m[8]};
}

// Source and destination may be the same array, as each vector is read whole before its result is
// stored.
void TransformVectors(const Matrix3& m, const Vec3* source, Vec3* destination, size_t count) {
    // A local copy: the stores could otherwise alias the matrix and force a reload per vector.
    const Matrix3 rows = m;
    for (size_t i = 0; i < count; ++i) destination[i] = Transform(rows, source[i]);
}

void ScaleMatrix(Matrix3& m, float k) {
    for (float& e : m.m) e *= k;
}

Matrix3 RotationFromAngles(int32_t angleX, int32_t angleY, int32_t angleZ) {
    // z, y, x as A, B, C.
    const long double step = 6.283185307179586476925286766559L / 256.0L;
    auto s = [&](int32_t a) { return static_cast<float>(std::sin(step * a)); };
    auto c = [&](int32_t a) { return static_cast<float>(std::cos(step * a)); };
    return BuildRotationMatrix(s(angleZ), c(angleZ), s(angleY), c(angleY), s(angleX), c(angleX));
}

void ApplyFrameDrag(const FrameDrag& drag, Vec3* screen, size_t count) { ApplyFrameDrag(drag, screen, 0, count); }

void ApplyFrameDrag(const FrameDrag& drag, Vec3* screen, size_t first, size_t end) {
    for (size_t i = 0; i < drag.count; ++i) {
        const size_t v = drag.vertices[i];
        // With chunks [0, 100) and [100, 200), vertex 100 moves only in the second.
        if (v < first || v >= end) continue;
        screen[v].x += drag.dx;
        screen[v].y += drag.dy;
    }
}
