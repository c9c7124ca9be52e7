#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh/vecmath.h"
#include "pipeline/frame_driver.h"

namespace {

constexpr float Pi = 3.14159265358979f;

void ExpectNear3(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i * 3 + j] += a.m[i * 3 + k] * b.m[k * 3 + j];
    return r;
}

Matrix3 FromAngles(float a, float b, float c) {
    return BuildRotationMatrix(std::sin(a), std::cos(a), std::sin(b), std::cos(b), std::sin(c), std::cos(c));
}

}  // namespace

TEST(Rotation, AllAnglesZeroIsExactlyTheIdentity) {
    Matrix3 m = BuildRotationMatrix(0, 1, 0, 1, 0, 1);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], identity[i]) << "entry " << i;
}

// The order of the three turns shows only when two of them are combined:
// x first, then y, then z.
TEST(Rotation, AnglesTurnAboutZThenYThenX) {
    struct Case {
        float a, b, c;
        Vec3 in, out;
    } cases[] = {
        {Pi / 2, 0, 0, {1, 0, 0}, {0, 1, 0}},
        {0, Pi / 2, 0, {1, 0, 0}, {0, 0, -1}},
        {0, 0, Pi / 2, {0, 1, 0}, {0, 0, 1}},
        // y goes to z about x, and z stays under the turn about z.
        {Pi / 2, 0, Pi / 2, {0, 1, 0}, {0, 0, 1}},
        // y goes to z about x, then z to x about y.
        {0, Pi / 2, Pi / 2, {0, 1, 0}, {1, 0, 0}},
        // z stays about x, goes to x about y, then to y about z.
        {Pi / 2, Pi / 2, 0, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "A " << t.a << " B " << t.b << " C " << t.c);
        ExpectNear3(Transform(FromAngles(t.a, t.b, t.c), t.in), t.out, 1e-6f);
    }
}

TEST(Rotation, AngleOf64IsAQuarterTurn) {
    struct Case {
        int x, y, z;
        Vec3 in, out;
    } cases[] = {
        {0, 0, 64, {1, 0, 0}, {0, 1, 0}},
        {0, 64, 0, {1, 0, 0}, {0, 0, -1}},
        {64, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {64, 0, 64, {0, 1, 0}, {0, 0, 1}},
        {0, 0, 128, {1, 0, 0}, {-1, 0, 0}},
        {0, 0, 192, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "angles " << t.x << " " << t.y << " " << t.z);
        ExpectNear3(Transform(RotationFromAngles(t.x, t.y, t.z), t.in), t.out, 1e-6f);
    }
}

TEST(AxisRotation, TurnsRightHandedAboutTheAxis) {
    ExpectNear3(Transform(AxisRotationMatrix({0, 0, 1}, 1, 0), {1, 0, 0}), {0, 1, 0}, 0);

    // A third of a turn about the diagonal cycles the axes.
    float k = 1 / std::sqrt(3.0f);
    Matrix3 m = AxisRotationMatrix({k, k, k}, std::sin(2 * Pi / 3), std::cos(2 * Pi / 3));
    ExpectNear3(Transform(m, {1, 0, 0}), {0, 1, 0}, 1e-6f);
    ExpectNear3(Transform(m, {0, 1, 0}), {0, 0, 1}, 1e-6f);
    ExpectNear3(Transform(m, {0, 0, 1}), {1, 0, 0}, 1e-6f);
}

TEST(InvertMatrix, RotationInverseIsItsTranspose) {
    Matrix3 r = FromAngles(0.7f, -1.2f, 2.5f);
    Matrix3 inv = InvertMatrix3(r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(inv.m[i * 3 + j], r.m[j * 3 + i], 1e-6f) << i << "," << j;
}

// Every cofactor matters here; a rotation hides some sign slips.
TEST(InvertMatrix, GeneralMatrixTimesInverseIsIdentity) {
    Matrix3 m = {{2, -1, 0.5f, 3, 4, -2, 1, 0.25f, 5}};
    Matrix3 p = Multiply(m, InvertMatrix3(m));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(p.m[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-5f) << "entry " << i;
}

TEST(Cross, RightHandedProducts) {
    struct Case {
        Vec3 a, b, out;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const Case& t : cases) ExpectNear3(Cross3(t.a, t.b), t.out, 0);
}

TEST(Normalise, UnitLengthWithinTheEstimateError) {
    for (Vec3 v : {Vec3{3, 4, 12}, Vec3{-1e-6f, 2e-6f, 0}, Vec3{1e12f, 0, -1e12f}}) {
        Vec3 expected = v;
        float length = std::sqrt(Dot3(v, v));
        Normalise3(v);
        ExpectNear3(v, {expected.x / length, expected.y / length, expected.z / length}, 1.5f / 4096);
    }
}

// These have no direction; an estimate of inf or NaN would make the normal
// NaN, which then indexes the light maps out of range.
TEST(Normalise, VectorsWithoutUsableLengthBecomeZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Vec3 v : {Vec3{0, 0, 0}, Vec3{-0.0f, 0, 0}, Vec3{1e-30f, 0, 0}, Vec3{1e-20f, 1e-20f, 0},
                   Vec3{3e38f, 0, 0}, Vec3{inf, 0, 0}, Vec3{nan, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << v.x << " " << v.y << " " << v.z);
        Normalise3(v);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(TransformVectors, InPlaceMatchesSingleTransforms) {
    Matrix3 m = FromAngles(0.3f, 0.9f, -0.4f);
    ScaleMatrix(m, 2.5f);
    Vec3 points[3] = {{1, 2, 3}, {-4, 0.5f, 0}, {0, 0, -1}};
    Vec3 expected[3];
    for (int i = 0; i < 3; ++i) expected[i] = Transform(m, points[i]);
    TransformVectors(m, points, points, 3);
    for (int i = 0; i < 3; ++i) ExpectNear3(points[i], expected[i], 0);
    EXPECT_NEAR(Dot3(expected[2], expected[2]), 2.5f * 2.5f, 1e-5f);
}
