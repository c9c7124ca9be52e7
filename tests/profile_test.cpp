/*
 * Checks the profile editor without a window: control points and axis handles go in,
 * RedrawProfileEditor computes the curve's samples and paints a 400 by 400 image, and
 * ProfileHandleAt reads picks back from it. Drawing and picking share that image, as each pixel
 * has its colour in the low 24 bits and a handle number in the top byte, 0xFF for none. Changed
 * points show in the image only after another redraw, so the tests redraw before they look at it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "maps/random.h"
#include "modelling/profile.h"

namespace {

struct Editor {
    ProfileEditor editor;
    std::vector<uint32_t> image = std::vector<uint32_t>(ProfileSize * ProfileSize, 0);

    Editor() {
        const uint16_t points[8][2] = {{50, 300}, {60, 100}, {200, 80}, {220, 250},
                                       {240, 260}, {300, 390}, {350, 200}, {380, 40}};
        for (int k = 0; k < 8; ++k) {
            editor.controlPoints[k][0] = points[k][0];
            editor.controlPoints[k][1] = points[k][1];
        }
        RedrawProfileEditor(editor, image.data());
    }
    // x and y must be within 0 to 399: there is no range check here, and x = 400 would read the
    // next row.
    uint32_t At(int x, int y) const { return image[y * ProfileSize + x]; }
};

TEST(ProfileEditor, HandleSquaresAreLeftOfTheirPointsAndPick) {
    Editor e;
    // Control point 1 at (60, 100): columns 55..59, rows 98..102.
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 55, 98), 1);
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 59, 102), 1);
    EXPECT_EQ(e.At(57, 100), 0x01FF0000u);
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 60, 100), NoHandle);  // the point itself is right of the square
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 54, 100), NoHandle);
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 57, 103), NoHandle);
    // The axis handles at (15, 15) and (30, 30) are cyan.
    EXPECT_EQ(e.At(12, 15), 0xFD00FFFFu);
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 27, 30), SecondAxisHandle);
    EXPECT_EQ(e.At(399, 0), 0xFF1F1F1Fu);
    // Both positions would still index the image: 5 * 400 - 1 = 1999 is the end of row 4 and 5 *
    // 400 + 400 = 2400 the start of row 6. So x itself has to be tested.
    EXPECT_EQ(ProfileHandleAt(e.image.data(), -1, 5), NoHandle);
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 400, 5), NoHandle);
}

TEST(ProfileEditor, LinesAndCurvePickNothing) {
    Editor e;
    // The axis line runs through (22, 22), the tangent P0-P1 of segment 0
    // through (55, 200); curve samples are white.
    EXPECT_EQ(e.At(22, 22), 0xFF00FF00u);
    bool sawLine = false;
    // Halfway from (50, 300) to (60, 100) the tangent is at x = 55; the scan leaves room for the
    // line's rounding.
    for (int x = 50; x <= 60; ++x) sawLine = sawLine || e.At(x, 200) == 0xFF00FF00u;
    EXPECT_TRUE(sawLine);
    int white = 0;
    for (const Vec3& p : e.editor.ProfilePoints) {
        const int x = static_cast<int>(std::nearbyint(p.x)), y = static_cast<int>(std::nearbyint(p.y));
        if (e.At(x, y) == 0xFFFFFFFFu) {
            ++white;
            EXPECT_EQ(ProfileHandleAt(e.image.data(), x, y), NoHandle);
        }
    }
    EXPECT_GT(white, 40);  // a few samples may sit under later ones only
}

TEST(ProfileEditor, SamplesSkipTheStartAndEndOnTheLastPoint) {
    Editor e;
    const Vec3* p = e.editor.ProfilePoints;
    // Segment s has control points 4s to 4s + 3 and 24 samples, with sample k, from 0, at t = (k +
    // 1) / 24. The last one therefore lies on the end point, and the start is not sampled.
    for (int s = 0; s < 2; ++s) {
        const uint16_t* last = e.editor.controlPoints[4 * s + 3];
        EXPECT_NEAR(p[24 * s + 23].x, last[0], 1e-3f);
        EXPECT_NEAR(p[24 * s + 23].y, last[1], 1e-3f);
        EXPECT_EQ(p[24 * s].z, 0.0f);
    }
    // t = 1/24 of segment 0, by hand.
    const float t = 1.0f / 24, s = 1 - t;
    // 44.01 + 6.89 + 1.00 + 0.02 is about 51.91, almost 2 right of the start at 50, so a sample
    // taken at t = 0 would fail both checks.
    const float x = s * s * s * 50 + 3 * s * s * t * 60 + 3 * s * t * t * 200 + t * t * t * 220;
    EXPECT_NEAR(p[0].x, x, 1e-3f);
    EXPECT_GT(std::fabs(p[0].x - 50.0f), 0.5f);
}

TEST(ProfileEditor, ASquareAtTheCornerStartsAtColumnZero) {
    Editor e;
    e.editor.controlPoints[0][0] = 0;
    e.editor.controlPoints[0][1] = 0;
    // The square is drawn as if the point were at (5, 5): columns 0 to 4, rows 3 to 7.
    RedrawProfileEditor(e.editor, e.image.data());
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 0, 3), 0);
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 4, 7), 0);
    EXPECT_EQ(ProfileHandleAt(e.image.data(), 5, 5), NoHandle);
}

TEST(ProfileEditor, DraggedHandlesStayInsideTheArea) {
    Editor e;
    struct Case {
        uint8_t handle;
        int x, y;
        int wantX, wantY;
    };
    for (const Case c : {Case{3, 1000, 5000, 399, 399}, Case{7, -50, 200, 0, 200}, Case{FirstAxisHandle, 399, -3, 399, 0},
                         Case{SecondAxisHandle, 120, 130, 120, 130}}) {
        MoveProfileHandle(e.editor, c.handle, c.x, c.y);
        const uint16_t* p = c.handle < 8 ? e.editor.controlPoints[c.handle]
                                         : e.editor.AxisHandles[c.handle - FirstAxisHandle];
        EXPECT_EQ(p[0], c.wantX);
        EXPECT_EQ(p[1], c.wantY);
    }
    RedrawProfileEditor(e.editor, e.image.data());
    // A Bezier sample is a weighted mean of its four control points, so points inside the area
    // keep the whole curve inside.
    for (const Vec3& p : e.editor.ProfilePoints) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 399 && p.y >= 0 && p.y <= 399);
    }
    MoveProfileHandle(e.editor, 100, 5, 5);  // no such handle: nothing moves
    EXPECT_EQ(e.editor.controlPoints[3][0], 399);
}

TEST(ProfileEditor, AxisStartsDiagonal) {
    ProfileEditor editor;
    const Vec3 axis = ProfileAxis(editor);
    EXPECT_EQ(axis.x, 15.0f);
    EXPECT_EQ(axis.y, 15.0f);
    EXPECT_FLOAT_EQ(ProfileAxisLength(editor), 15.0f * std::sqrt(2.0f));
}

TEST(ProfileEditor, RandomiseDrawsSixteenCoordinatesBelow399) {
    ProfileEditor editor;
    uint16_t state = 0;
    RandomiseProfile(editor, state, 0);
    // The same seed replays the draws, x before y for each point. Equal states at the end show
    // that the sixteen draws are all that was taken; the upper bound 399 is itself excluded.
    uint16_t check = 0;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(editor.controlPoints[k][0], RandomRange(check, 0, 399));
        EXPECT_EQ(editor.controlPoints[k][1], RandomRange(check, 0, 399));
        EXPECT_LE(editor.controlPoints[k][0], 398);
    }
    EXPECT_EQ(state, check);
}

}  // namespace
