#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "modelling/swept.h"
#include "pipeline/overlays.h"

namespace {

struct Sweep {
    ProfileEditor editor;
    std::vector<uint32_t> image = std::vector<uint32_t>(ProfileSize * ProfileSize);
    SegmentAngles angles[2];
    std::unique_ptr<SweptSurface> out = std::make_unique<SweptSurface>();

    Sweep() {
        const uint16_t points[8][2] = {{50, 300}, {60, 100}, {200, 80}, {220, 250},
                                       {240, 260}, {300, 390}, {350, 200}, {380, 40}};
        for (int k = 0; k < 8; ++k) {
            editor.controlPoints[k][0] = points[k][0];
            editor.controlPoints[k][1] = points[k][1];
        }
    }
    SweptSurface& Build(SweptKind kind) {
        RedrawProfileEditor(editor, image.data());
        BuildSweptSurface(kind, editor, angles, *out);
        return *out;
    }
};

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void ExpectNear(const Vec3& got, const Vec3& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(SweptSurface, CountsSegmentsAndIndices) {
    struct Case {
        SweptKind kind;
        uint32_t vertices, faces, secondCount;
    };
    for (const Case c : {Case{SweptKind::Revolution, 1152, 2208, 576}, Case{SweptKind::Pipe, 1104, 2064, 528},
                         Case{SweptKind::PipeAndRevolution, 1152, 2160, 576}}) {
        Sweep s;
        const SweptSurface& m = s.Build(c.kind);
        EXPECT_EQ(m.VertexCount, c.vertices);
        EXPECT_EQ(m.FaceCount, c.faces);
        EXPECT_EQ(m.segmentFirst[0], 0u);
        EXPECT_EQ(m.segmentCount[0], 576u);
        EXPECT_EQ(m.segmentFirst[1], 576u);
        EXPECT_EQ(m.segmentCount[1], c.secondCount);
        std::vector<int> uses(m.VertexCount, 0);
        for (uint32_t f = 0; f < m.FaceCount; ++f) {
            const Face& t = m.faces[f];
            ASSERT_TRUE(t.a < m.VertexCount && t.b < m.VertexCount && t.c < m.VertexCount);
            ++uses[t.a], ++uses[t.b], ++uses[t.c];
        }
        for (uint32_t i = 0; i < m.VertexCount; ++i) ASSERT_TRUE(Finite(m.vertices[i]));
        if (c.kind != SweptKind::Revolution) {
            // The tube's last ring of the first segment carries no triangles.
            for (uint32_t i = 23 * 24; i < 576; ++i) EXPECT_EQ(uses[i], 0) << i;
        }
    }
}

TEST(SweptSurface, RevolutionRingSixIsTheProfileAndRingZeroIsTurned) {
    Sweep s;
    const SweptSurface& m = s.Build(SweptKind::Revolution);
    for (int seg = 0; seg < 2; ++seg)
        for (int j = 0; j < 24; ++j) ExpectNear(m.vertices[576 * seg + 6 * 24 + j], s.editor.ProfilePoints[24 * seg + j], 1e-3f);
    // Ring 0 is turned 90 degrees about (1, 1, 0)/sqrt 2: a point's part
    // across the axis goes out of the editor plane, its length kept.
    const Vec3 p = s.editor.ProfilePoints[0], r = m.vertices[0];
    EXPECT_NEAR(r.x + r.y, p.x + p.y, 0.1f);
    EXPECT_NEAR(std::fabs(r.z), std::fabs(p.x - p.y) / std::sqrt(2.0f), 0.1f);
}

TEST(SweptSurface, TubeRingPointFiveIsAtHeightLAboveTheStepsMiddle) {
    Sweep s;
    s.editor.AxisHandles[1][0] = 45;  // L = sqrt(30^2 + 15^2)
    const SweptSurface& m = s.Build(SweptKind::Pipe);
    const float L = std::sqrt(30.0f * 30.0f + 15.0f * 15.0f);
    const Vec3* pp = s.editor.ProfilePoints;
    for (int r = 0; r < 22; ++r) {
        for (int seg = 0; seg < 2; ++seg) {
            const Vec3 cur = pp[24 * seg + r], next = pp[24 * seg + r + 1];
            const Vec3 mid = {(cur.x + next.x) / 2, (cur.y + next.y) / 2, L};
            ExpectNear(m.vertices[576 * seg + 24 * r + 5], mid, 2e-3f);
            // Every ring point lies L from the step's middle.
            const Vec3 q = m.vertices[576 * seg + 24 * r + 17];
            const float d = std::hypot(q.x - mid.x, q.y - mid.y, q.z);
            EXPECT_NEAR(d, L, 0.05f);
        }
    }
}

TEST(SweptSurface, SegmentRotationTurnsAboutTheBoxCentre) {
    Sweep s;
    Sweep turned;
    turned.angles[1].a = 64;  // a quarter turn of segment 1 only
    const SweptSurface& a = s.Build(SweptKind::Revolution);
    const SweptSurface& b = turned.Build(SweptKind::Revolution);
    for (int i = 0; i < 576; ++i) ExpectNear(b.vertices[i], a.vertices[i], 0.0f);
    auto centre = [](const Vec3* v) {
        Vec3 lo = v[0], hi = v[0];
        for (int i = 1; i < 576; ++i) {
            lo = {std::fmin(lo.x, v[i].x), std::fmin(lo.y, v[i].y), std::fmin(lo.z, v[i].z)};
            hi = {std::fmax(hi.x, v[i].x), std::fmax(hi.y, v[i].y), std::fmax(hi.z, v[i].z)};
        }
        return Vec3{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    };
    const Vec3 ca = centre(a.vertices + 576);
    // A quarter turn about z: (x, y) about the centre becomes (-y, x).
    const Vec3 p = a.vertices[576 + 100], q = b.vertices[576 + 100];
    EXPECT_NEAR(q.x - ca.x, -(p.y - ca.y), 0.05f);
    EXPECT_NEAR(q.y - ca.y, p.x - ca.x, 0.05f);
    EXPECT_NEAR(q.z, p.z, 0.05f);
}

TEST(SweptSurface, SegmentDragAnglesWrapAt256) {
    SegmentAngles a, b;
    DragSegment(a, 10, 130);
    DragSegment(b, 266, 386);
    EXPECT_EQ(a.a, 10u);
    EXPECT_EQ(a.b, 30u);
    EXPECT_EQ(b.a, a.a);
    EXPECT_EQ(b.b, a.b);
    DragSegment(a, 5, 20);  // above row 100 the angle wraps backwards
    EXPECT_EQ(a.b, 176u);
    EXPECT_EQ(a.c, 0u);
}

TEST(SweptSurface, CoincidentPointsAndAxisHandlesStayFinite) {
    for (SweptKind kind : {SweptKind::Revolution, SweptKind::Pipe, SweptKind::PipeAndRevolution}) {
        Sweep s;
        // Every control point on one spot, and both axis handles together.
        for (auto& p : s.editor.controlPoints) p[0] = 100, p[1] = 100;
        s.editor.AxisHandles[1][0] = s.editor.AxisHandles[0][0];
        s.editor.AxisHandles[1][1] = s.editor.AxisHandles[0][1];
        const SweptSurface& m = s.Build(kind);
        for (uint32_t i = 0; i < m.VertexCount; ++i) ASSERT_TRUE(Finite(m.vertices[i])) << i;

        // A profile that stops for a while: the rings there keep the frame
        // before them, so the tube keeps its radius.
        Sweep t;
        for (int k = 1; k < 4; ++k) t.editor.controlPoints[k][0] = 300, t.editor.controlPoints[k][1] = 300;
        const SweptSurface& n = t.Build(kind);
        for (uint32_t i = 0; i < n.VertexCount; ++i) ASSERT_TRUE(Finite(n.vertices[i])) << i;
    }
}

TEST(SweptSurface, LastTubeRingContinuesTheProfile) {
    // The second tube's last ring has no profile point after it; it goes on
    // along the last step, so the box that segment 1 turns about stays by
    // the profile (the editor's origin would pull it far away).
    Sweep flat, turned;
    turned.angles[1].a = 64;  // a quarter turn about z: (x, y) - c becomes (-(y - cy), x - cx)
    const SweptSurface& f = flat.Build(SweptKind::Pipe);
    const SweptSurface& t = turned.Build(SweptKind::Pipe);
    const Vec3 v = f.vertices[576 + 30], w = t.vertices[576 + 30];
    const float cx = (w.x + v.y - w.y + v.x) / 2, cy = (w.x + v.y + w.y - v.x) / 2;
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int k = 24; k < 48; ++k) {
        const Vec3 p = flat.editor.ProfilePoints[k];
        lo[0] = std::fmin(lo[0], p.x), lo[1] = std::fmin(lo[1], p.y);
        hi[0] = std::fmax(hi[0], p.x), hi[1] = std::fmax(hi[1], p.y);
    }
    const float margin = 15.0f * std::sqrt(2.0f) + 40.0f;
    EXPECT_GT(cx, lo[0] - margin);
    EXPECT_LT(cx, hi[0] + margin);
    EXPECT_GT(cy, lo[1] - margin);
    EXPECT_LT(cy, hi[1] + margin);
}

TEST(SegmentRectangle, StaysInsideTheViewAndOnlyOutlinesExistingVertices) {
    const int w = 60, h = 40;
    std::vector<uint32_t> image(w * h, 0);
    const DrawContext target{image.data(), w, 0x0000FF00};
    std::vector<Vec3> screen = {{10, 12, 0}, {20, 5, 0}, {15, 30, 0}, {500, 500, 0}};
    // The fourth vertex is past the count: the box is (10, 5)-(20, 30).
    DrawSegmentRectangle(target, screen.data(), 0, 576, 3, w - 3.0f, h - 3.0f);
    EXPECT_EQ(image[5 * w + 10], 0x0000FF00u);
    EXPECT_EQ(image[30 * w + 20], 0x0000FF00u);
    EXPECT_EQ(image[31 * w + 20], 0u);
    // Wholly off the view on every side: clamped to the view's inner frame.
    std::fill(image.begin(), image.end(), 0u);
    screen = {{-900, 800, 0}, {-800, 900, 0}};
    DrawSegmentRectangle(target, screen.data(), 0, 2, 2, w - 3.0f, h - 3.0f);
    EXPECT_EQ(image[(h - 3) * w + 1], 0x0000FF00u);
    // A segment that starts past the count draws nothing.
    std::fill(image.begin(), image.end(), 0u);
    DrawSegmentRectangle(target, screen.data(), 576, 576, 2, w - 3.0f, h - 3.0f);
    EXPECT_EQ(std::count(image.begin(), image.end(), 0u), w * h);
}

}  // namespace
