/*
 * Draws edit handles into a small image and its pick buffer, presses on chosen pixels to read the
 * selection back, and moves the selected vertices by a drag and a release. The overlay writes a
 * handle's identity into the pick buffer, EditPress turns that into an EditSelection,
 * ApplyEditDrag shifts the screen positions, and EditRelease carries the move back to the object
 * positions. The entry size given to EditPress must match the mode that was drawn: 4 bytes for
 * vertices, 8 for edges, 12 for faces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "modelling/mesh_edit.h"
#include "raster/fill.h"

namespace {

// Pick entries are packed by the size the mode uses, so the buffer is sized for the largest, 12
// bytes per pixel. Bytes of 0xFF mean that nothing was drawn there. Target hands out pointers into
// the vectors, so the View has to outlive it, and the vector sizes must be changed along with
// width and height.
struct View {
    int width = 120, height = 80;
    std::vector<uint32_t> image = std::vector<uint32_t>(120 * 80, 0);
    std::vector<uint8_t> pick = std::vector<uint8_t>(12 * 120 * 80, 0xFF);
    PickTarget Target() { return {image.data(), pick.data(), width, height}; }
    uint32_t Pixel(int x, int y) const { return image[y * width + x]; }
};

constexpr uint32_t Yellow = 0x00FFFF00;

TEST(MeshEdit, VertexHandleCoversSixBySixFromThreeLeftAndAbove) {
    View v;
    const Vec3 points[] = {{40.4f, 30.6f, 0}};  // rounds to (40, 31)
    DrawVertexHandles(v.Target(), points, 1);
    struct Probe {
        int dx, dy;
        bool picks;
    };
    // The handle spans offsets -3 to +2 on both axes, so +2 still hits while +3 and -4 miss.
    const Probe probes[] = {{2, 2, true}, {3, 3, false}, {-3, -3, true}, {-4, 0, false}, {0, -4, false}, {3, 0, false}, {0, 3, false}};
    for (const Probe& p : probes) {
        EditSelection s;
        const bool hit = EditPress(s, v.Target(), 4, 40 + p.dx, 31 + p.dy);
        EXPECT_EQ(hit, p.picks) << p.dx << "," << p.dy;
        // The selection stores the vertex number plus one, which leaves 0 for no vertex: vertex 0
        // reads back as 1.
        EXPECT_EQ(s.vertex, p.picks ? 1 : 0);
        EXPECT_EQ(v.Pixel(40 + p.dx, 31 + p.dy) == Yellow, p.picks);
    }
}

// Handles keep 4 pixels off the border; the low bound is inclusive only
// for vertex handles.
TEST(MeshEdit, HandlesKeepOffTheBorder) {
    struct Case {
        float x, y;
        bool vertexDrawn, edgeDrawn;
    };
    // Positions are rounded before the test: 3.6 becomes 4 and passes for vertices, while 115.6
    // becomes 116 and fails. On the 120 by 80 view the last accepted values are 115 and 75. Huge
    // values and NaN must draw nothing.
    const Case cases[] = {
        {4, 40, true, false},     {3.4f, 40, false, false}, {3.6f, 40, true, false}, {5, 40, true, true},
        {115, 40, true, true},    {116, 40, false, false},  {115.6f, 40, false, false}, {60, 4, true, false},
        {60, 75, true, true},    {60, 76, false, false},   {60, 74.4f, true, true}, {-1e30f, 40, false, false},
        {1e30f, 1e30f, false, false}, {NAN, 40, false, false},
    };
    for (const Case& c : cases) {
        View v;
        // Both points coincide and the face repeats vertex 1, so each edge midpoint falls on the
        // position under test and both modes can share one table.
        const Vec3 p[2] = {{c.x, c.y, 0}, {c.x, c.y, 0}};
        const Face f[1] = {{0, 1, 1}};
        DrawEditOverlay(v.Target(), EditMode::Vertex, p, f, 1, 2);
        EXPECT_EQ(std::count(v.image.begin(), v.image.end(), Yellow) > 0, c.vertexDrawn) << c.x << "," << c.y;
        View e;
        DrawEditOverlay(e.Target(), EditMode::Edge, p, f, 1, 2);
        EXPECT_EQ(std::count(e.image.begin(), e.image.end(), Yellow) > 0, c.edgeDrawn) << c.x << "," << c.y;
    }
}

TEST(MeshEdit, OverlayIdentitiesByMode) {
    // Two triangles sharing the edge 1-2.
    const Vec3 screen[4] = {{20, 20, 0}, {50, 20, 0}, {20, 50, 0}, {50, 50, 0}};
    const Face faces[2] = {{0, 1, 2}, {2, 1, 3}};
    View v;
    DrawEditOverlay(v.Target(), EditMode::Face, screen, faces, 2, 4);
    // Every pixel of the first triangle's handle (centre (30, 30)) holds its
    // three numbers.
    for (int y = 27; y <= 32; ++y) {
        for (int x = 27; x <= 32; ++x) {
            EditSelection s;
            ASSERT_TRUE(EditPress(s, v.Target(), 12, x, y));
            EXPECT_EQ(s.face[0], 0) << x << "," << y;
            EXPECT_EQ(s.face[1], 1) << x << "," << y;
            EXPECT_EQ(s.face[2], 2) << x << "," << y;
        }
    }
    // Rows 0 to 26 lie above both handles, so their entries must still hold the empty pattern.
    EXPECT_EQ(std::count(v.pick.begin(), v.pick.begin() + 12 * 120 * 27, 0xFF), 12 * 120 * 27);
    EditSelection s;
    // The second face's centre is ((20 + 50 + 50) / 3, (50 + 20 + 50) / 3) = (40, 40). Face
    // selections hold plain vertex numbers, without the plus one used for a vertex.
    ASSERT_TRUE(EditPress(s, v.Target(), 12, 40, 40));
    EXPECT_EQ(s.face[0], 2);
    EXPECT_EQ(s.face[2], 3);

    View e;
    DrawEditOverlay(e.Target(), EditMode::Edge, screen, faces, 2, 4);
    for (int x = 32; x <= 37; ++x) {
        uint64_t entry;
        // An edge entry holds its first vertex number in the low 32 bits and the second in the
        // high 32 bits. It is copied out because the buffer is made of bytes.
        std::memcpy(&entry, &e.pick[8 * (20 * 120 + x)], 8);  // around the midpoint of 0-1
        EXPECT_EQ(entry, 0u | uint64_t{1} << 32);
    }
    // The shared edge: the later triangle's (2, 1) wins the pixels.
    EditSelection t;
    ASSERT_TRUE(EditPress(t, e.Target(), 8, 35, 35));
    EXPECT_EQ(t.edge[0], 3);  // first number plus one
    EXPECT_EQ(t.edge[1], 1);
    uint32_t moved[6];
    // SelectedVertices takes the plus one off again, so 3 comes back as vertex 2.
    ASSERT_EQ(SelectedVertices(t, moved), 2u);
    EXPECT_EQ(moved[0], 2);
    EXPECT_EQ(moved[1], 1);
}

// A face drag: the three vertices move by the displacement shown, and by
// what the release adds to it.
TEST(MeshEdit, DragAndReleaseMoveTheSelection) {
    // Scaled rotation: a quarter turn about z, scale 2; centre (60, 40).
    const Matrix3 scaled = {{0, 2, 0, -2, 0, 0, 0, 0, 2}};
    const Vec3 object[4] = {{1, 2, 3}, {-5, 1, 0}, {4, -4, 1}, {7, 7, 7}};
    // With this matrix screen x is 60 - 2y and screen y is 40 + 2x, so (1, 2, 3) lands at (56, 42,
    // 6). Matrix and centre must be the ones later passed to EditRelease, or its inverse would not
    // lead back to the object coordinates.
    auto project = [&](Vec3 p) {
        Vec3 s = Transform(scaled, p);
        return Vec3{s.x + 60, s.y + 40, s.z};
    };
    struct Case {
        const char* name;
        float dx, dy;  // beyond the drag shown
    };
    const Case cases[] = {{"where the drag was shown", 0, 0}, {"beyond it", 3, 1}};
    for (const Case& c : cases) {
        Vec3 positions[4], screen[4];
        for (int i = 0; i < 4; ++i) {
            positions[i] = object[i];
            screen[i] = project(object[i]);
        }
        EditSelection s;
        s.face[0] = 0;
        s.face[1] = 1;
        s.face[2] = 2;
        // Drag and release always add up to (6, -4): in the second case (3, -5) is shown and the
        // release adds (3, 1). Both cases must therefore end at the same positions.
        ApplyEditDrag(s, 6 - c.dx, -4 - c.dy, screen, 4);
        EXPECT_TRUE(EditRelease(s, scaled, 60, 40, positions, screen, 4, c.dx, c.dy)) << c.name;
        for (int i = 0; i < 3; ++i) {
            // Screen (+6, -4) is object (-2, -3) under the quarter turn and scale 2.
            const Vec3 want = Vec3{object[i].x - 2, object[i].y - 3, object[i].z};
            EXPECT_NEAR(positions[i].x, want.x, 1e-5) << c.name << " " << i;
            EXPECT_NEAR(positions[i].y, want.y, 1e-5) << c.name << " " << i;
            EXPECT_NEAR(positions[i].z, want.z, 1e-5) << c.name << " " << i;
        }
        // Vertex 3 is not part of the face, so it has to keep its exact value and not pass through
        // the inverse.
        EXPECT_EQ(positions[3].x, 7.0f) << c.name;
    }
}

TEST(MeshEdit, SelectionBeyondTheObjectMovesNothing) {
    View v;
    const Vec3 h[1] = {{30, 30, 0}};
    DrawVertexHandles(v.Target(), h, 1);
    EditSelection s;
    // Number 5 is past the end of the three-element arrays, so both calls have to check it against
    // the count before indexing.
    s.vertex = 5 + 1;  // the object has 3 vertices now
    Vec3 positions[3] = {}, screen[3] = {};
    ApplyEditDrag(s, 4, 4, screen, 3);
    const Matrix3 scaled = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    EXPECT_FALSE(EditRelease(s, scaled, 0, 0, positions, screen, 3));
    for (const Vec3& p : screen) EXPECT_EQ(p.x, 0.0f);
    // A zoom so far out that the scale is gone has no inverse.
    s.vertex = 1;
    const Matrix3 zero = {{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_FALSE(EditRelease(s, zero, 0, 0, positions, screen, 3));
    EXPECT_EQ(positions[0].x, 0.0f);
}

}  // namespace
