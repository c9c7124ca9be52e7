#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modelling/long_pipe.h"

namespace {

const Matrix3 Identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

float Length(Vec3 v) { return std::sqrt(Dot3(v, v)); }
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Tube {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

Tube Build(const std::vector<Vec3>& path, uint32_t count) {
    Tube t;
    t.vertices.resize(TubeVertexCount(count));
    t.faces.resize(TubeFaceCount(count));
    BuildLongPipe(path.data(), count, t.vertices.data(), t.faces.data());
    return t;
}

// Every ring: four corners at the radius from its path point, across the
// direction of travel, a quarter turn apart.
void ExpectRoundRings(const Tube& t, const std::vector<Vec3>& path, uint32_t count, const char* what) {
    for (uint32_t p = 0; p < count; ++p) {
        for (int k = 0; k < 4; ++k) {
            const Vec3 v = t.vertices[4 * p + k];
            ASSERT_TRUE(Finite(v)) << what << " ring " << p;
            EXPECT_NEAR(Length(Subtract3(v, path[p])), 15.15f, 0.02f) << what << " ring " << p << " corner " << k;
        }
        const Vec3 r0 = Subtract3(t.vertices[4 * p], path[p]), r1 = Subtract3(t.vertices[4 * p + 1], path[p]);
        EXPECT_NEAR(Dot3(r0, r1), 0.0f, 0.5f) << what << " ring " << p;
    }
}

TEST(LongPipe, ResetPlacesTheControlPolygonOnTheUnitCircle) {
    LongPipe pipe;
    pipe.PipeControlPoints[0] = {0.5f, 0.25f, 2};
    pipe.PipeControlPoints[8] = {9, 9, 9};
    ResetPipeControlPoints(pipe, 0);
    EXPECT_EQ(pipe.PipeSegmentCount, 2);
    EXPECT_EQ(pipe.ControlCount(), 7u);
    EXPECT_EQ(pipe.PipeControlPoints[0].x, 0.5f);  // point 0 is left alone
    for (int k = 0; k <= 6; ++k) {
        const double a = k * 3.14159265358979 / 3;
        EXPECT_NEAR(pipe.PipeControlPoints[k + 1].x, std::cos(a), 1e-6) << k;
        EXPECT_NEAR(pipe.PipeControlPoints[k + 1].y, std::sin(a), 1e-6) << k;
        EXPECT_EQ(pipe.PipeControlPoints[k + 1].z, 0.0f);
    }
    EXPECT_EQ(pipe.PipeControlPoints[8].x, 9.0f);  // only 1..3n + 1
    ResetPipeControlPoints(pipe, 3);
    EXPECT_EQ(pipe.PipeSegmentCount, 11);
    EXPECT_NEAR(std::atan2(pipe.PipeControlPoints[34].y, pipe.PipeControlPoints[34].x), 33 * 3.14159265358979 / 17 - 2 * 3.14159265358979, 1e-5);
}

// Path and tube counts for the settings the panel gives.
TEST(LongPipe, PathAndTubeCounts) {
    struct Case {
        uint8_t segmentsOption;
        int samples;
        bool bspline;
        uint32_t pathPoints, tubePoints;
    };
    const Case cases[] = {
        {2, 12, false, 96, 84},   // the start values: 336 vertices, 656 triangles
        {0, 4, false, 8, 4},      // 16 vertices, 16 triangles
        {0, 4, true, 16, 16},
        {3, 16, true, 496, 496},  // the largest path
        {3, 16, false, 176, 160},
    };
    for (const Case& c : cases) {
        LongPipe pipe;
        ResetPipeControlPoints(pipe, c.segmentsOption);
        pipe.PipeSamples = c.samples;
        ProjectPipeControlPoints(pipe, Identity, 0, 0);
        SamplePipePath(pipe, c.bspline);
        EXPECT_EQ(pipe.path.count, c.pathPoints);
        EXPECT_EQ(pipe.path.tubePoints, c.tubePoints);
        const Tube t = Build(std::vector<Vec3>(pipe.path.points.begin(), pipe.path.points.end()), pipe.path.tubePoints);
        for (const Face& f : t.faces) {
            ASSERT_LT(f.a, t.vertices.size());
            ASSERT_LT(f.b, t.vertices.size());
            ASSERT_LT(f.c, t.vertices.size());
        }
        // The last ring stands across the step that leaves it: the next
        // sample of a Bezier path; past the end of a B-spline path, its last
        // step carried on.
        const uint32_t last = c.tubePoints - 1;
        const uint32_t from = c.bspline ? last - 1 : last;
        Vec3 step = Subtract3(pipe.path.points[from + 1], pipe.path.points[from]);
        Normalise3(step);
        for (int k = 0; k < 4; ++k) {
            Vec3 r = Subtract3(t.vertices[4 * last + k], pipe.path.points[last]);
            EXPECT_NEAR(Length(r), 15.15f, 0.02f);
            Normalise3(r);
            EXPECT_NEAR(Dot3(r, step), 0.0f, 0.02f) << "case " << c.pathPoints << " corner " << k;
        }
    }
    EXPECT_EQ(TubeVertexCount(84), 336u);
    EXPECT_EQ(TubeFaceCount(84), 656u);
    EXPECT_EQ(TubeFaceCount(4), 16u);
}

TEST(LongPipe, SamplesFollowTheCurveKinds) {
    LongPipe pipe;
    ResetPipeControlPoints(pipe, 0);  // n = 2
    pipe.PipeSamples = 8;
    // Points 0..6 evenly along x: both kinds sample a straight line.
    for (int i = 0; i <= 6; ++i) pipe.PipeControlPoints[i] = {10.0f * i, 5, 0};
    const Matrix3 scaled = {{2, 0, 0, 0, 2, 0, 0, 0, 2}};
    ProjectPipeControlPoints(pipe, scaled, 100, 50);
    EXPECT_EQ(pipe.PipeScreenPoints[3].x, 160.0f);
    EXPECT_EQ(pipe.PipeScreenPoints[3].y, 60.0f);
    SamplePipePath(pipe, false);
    // t = 0 is not sampled; each Bezier segment ends on its last control point.
    EXPECT_GT(pipe.path.points[0].x, 100.0f);
    EXPECT_NEAR(pipe.path.points[7].x, 160.0f, 0.05f);
    EXPECT_NEAR(pipe.path.points[15].x, 220.0f, 0.05f);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_NEAR(pipe.path.points[i].y, 60.0f, 1e-3) << i;
    SamplePipePath(pipe, true);
    // The uniform B-spline of evenly spaced points moves one spacing a segment.
    EXPECT_NEAR(pipe.path.points[7].x, 100 + 20 * 2.0f, 0.05f);
    EXPECT_NEAR(pipe.path.points[31].x, 100 + 20 * 5.0f, 0.05f);
    // The two points read after the path continue its last step.
    EXPECT_NEAR(pipe.path.points[32].x - pipe.path.points[31].x, pipe.path.points[31].x - pipe.path.points[30].x, 1e-3);
}

TEST(LongPipe, TubeRingsAndTriangles) {
    // A quarter circle in the view plane.
    std::vector<Vec3> path;
    for (int i = 0; i < 12; ++i) path.push_back({100 * std::cos(0.15f * i), 100 * std::sin(0.15f * i), 0});
    const Tube t = Build(path, 10);
    ExpectRoundRings(t, path, 10, "arc");
    // First strip: three quads side by side, then the one that closes the ring.
    const Face first[8] = {{0, 1, 4}, {5, 4, 1}, {1, 2, 5}, {6, 5, 2}, {2, 3, 6}, {7, 6, 3}, {3, 4, 7}, {0, 4, 3}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.faces[i].a, first[i].a) << i;
        EXPECT_EQ(t.faces[i].b, first[i].b) << i;
        EXPECT_EQ(t.faces[i].c, first[i].c) << i;
    }
    // The last ring gets no triangles of its own.
    uint32_t highest = 0;
    for (const Face& f : t.faces) highest = std::max({highest, f.a, f.b, f.c});
    EXPECT_EQ(highest, 4 * 8 + 3);
}

// Straight stretches give no turn and repeated points no direction: the
// rings keep a frame and their size.
TEST(LongPipe, StraightAndRepeatedPathPointsKeepFullRings) {
    struct Case {
        const char* name;
        std::vector<Vec3> path;
    };
    std::vector<Vec3> straight, repeatedStart, repeatedMiddle, bend, allSame;
    for (int i = 0; i < 8; ++i) straight.push_back({5.0f * i, 2, 1});
    repeatedStart = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {5, 25, 0}, {10, 30, 0}, {20, 30, 0}};
    repeatedMiddle = {{0, 0, 0}, {10, 0, 0}, {20, 1, 0}, {20, 1, 0}, {30, 0, 0}, {40, 3, 0}, {50, 0, 0}, {60, 0, 0}};
    // Straight along x, then straight along z.
    bend = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {30, 0, 10}, {30, 0, 20}, {30, 0, 30}, {30, 0, 40}};
    allSame.assign(8, {3, 3, 3});
    const Case cases[] = {{"straight", straight}, {"repeated start", repeatedStart},
                          {"repeated middle", repeatedMiddle}, {"bend after a straight", bend},
                          {"all one point", allSame}};
    for (const Case& c : cases) {
        const Tube t = Build(c.path, 6);
        ExpectRoundRings(t, c.path, 6, c.name);
    }
}

}  // namespace
