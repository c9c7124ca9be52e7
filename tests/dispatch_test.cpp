/*
 * Checks the stage that turns screen positions into pixels: rounding and saturation of
 * coordinates, the per-vertex values prepared for a render mode, the division of the view among
 * workers, and the rows and columns a triangle may touch. Tests write positions and normals
 * straight into the fixture, skipping the transformation, and then inspect prepared values or the
 * drawn image. The last two tests draw one face at a time into a cleared image and depth buffer,
 * so that each changed pixel belongs to a known face.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "pipeline/face_bins.h"
#include "raster/dispatch.h"
#include "raster/triangle_walk.h"
#include "tests/support/render_fixture.h"

namespace {

// A fixture mesh of loose vertices and one edge, placed directly in view pixels.
void PlaceVertices(RenderFixture& f, const std::vector<Vec3>& points) {
    AllocateMesh(f.mesh, static_cast<uint32_t>(points.size()), 0);
    // The frame's arrays are sized separately from the mesh and need room before the loop writes
    // to them.
    ReserveFrameVertices(f.frame, f.mesh.VertexCount);
    for (size_t i = 0; i < points.size(); ++i) f.frame.ScreenVertices[i] = points[i];
}

// Matches all 32 bits, so the top byte of a pixel counts too.
int CountValue(const std::vector<uint32_t>& image, uint32_t value) {
    return static_cast<int>(std::count(image.begin(), image.end(), value));
}

}  // namespace

TEST(DispatchNodes, RoundsToNearestAndTestsAgainstTheView) {
    RenderFixture f(40, 30);
    // The points that could be plotted have a row each, so a wrongly rounded one cannot hide
    // behind another.
    PlaceVertices(f, {{-0.4f, 3.0f, 0}, {39.4f, 4.0f, 0}, {39.5f, 5.0f, 0}, {10.5f, 6.0f, 0}, {11.5f, 7.0f, 0},
                      {5.0f, -0.6f, 0}, {5.0f, 29.6f, 0}, {1e9f, 1.0f, 0}, {NAN, 2.0f, 0}});
    f.DrawBands(14, {f.WholeView()});
    // Pixels are stored row by row, and 40 is the width of the view.
    auto at = [&](int x, int y) { return f.image[y * 40 + x]; };
    EXPECT_EQ(at(0, 3), 0x00FFFFFFu);   // -0.4 is column 0
    EXPECT_EQ(at(39, 4), 0x00FFFFFFu);  // 39.4 stays inside
    EXPECT_EQ(at(10, 6), 0x00FFFFFFu);  // ties go to even
    EXPECT_EQ(at(12, 7), 0x00FFFFFFu);
    EXPECT_EQ(CountValue(f.image, 0x00FFFFFFu), 4);  // 39.5 -> 40, rows -1 and 30, huge and NaN: not plotted
}

TEST(DispatchSimpleLines, EdgeWithAnyEndOutsideIsSkippedWhole) {
    // Both ends must round to a pixel inside 0..39 by 0..29; a line that merely crosses the view
    // is dropped, not clipped.
    struct Case {
        Vec3 a, b;
        bool drawn;
    };
    const Case cases[] = {
        {{1, 1, 0}, {30, 20, 0}, true},
        {{0, 0, 0}, {39, 29, 0}, true},      // view corners are inside
        {{1, 1, 0}, {40, 20, 0}, false},     // one column right of the view
        {{1, 1, 0}, {20, 30, 0}, false},     // one row below
        {{-1, 5, 0}, {20, 5, 0}, false},     // one column left
        {{5, 5, 0}, {5, 5e6f, 0}, false},    // saturated, still outside
    };
    for (const Case& c : cases) {
        RenderFixture f(40, 30);
        PlaceVertices(f, {c.a, c.b});
        // No faces exist here, so the edge is entered by hand instead of being built from
        // triangles.
        f.mesh.EdgeList[0] = MakeEdge(0, 1);
        f.mesh.EdgeCount = 1;
        f.DrawBands(13, {f.WholeView()});
        // Only whether something was drawn is checked here, not which pixels the line covers.
        int green = CountValue(f.image, 0x0000FF00u);
        EXPECT_EQ(green > 0, c.drawn) << c.a.x << "," << c.a.y << " - " << c.b.x << "," << c.b.y;
        EXPECT_EQ(green + CountValue(f.image, 0), 40 * 30);  // nothing but green, no depth use
    }
}

// Halves go to the even neighbour; anything past the 32-bit range, NaN
// included, lands on the most negative number.
TEST(DispatchPoints, RoundToInt32RoundsHalvesToEvenAndMarksTheUnrepresentable) {
    // 2147483520 is the largest float below 2^31 and the next one is already out of range. -2^31
    // fits exactly, so there INT32_MIN is the true value and not the mark for failure.
    const struct {
        float value;
        int32_t rounded;
    } cases[] = {{0.5f, 0},           {1.5f, 2},
                 {2.5f, 2},           {-0.5f, 0},
                 {-1.5f, -2},         {-2.6f, -3},
                 {2147483520.0f, 2147483520}, {-2147483648.0f, INT32_MIN},
                 {2147483648.0f, INT32_MIN},  {-3e9f, INT32_MIN},
                 {std::numeric_limits<float>::quiet_NaN(), INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInt32(c.value), c.rounded) << c.value;
}

TEST(DispatchPoints, ScreenCoordinatesSaturateInsteadOfWrapping) {
    // Plain truncation to 16 bits would turn 40000 into -25536 and bring a far point to the
    // opposite side.
    EXPECT_EQ(SaturateToInt16(40000.0f), 32767);
    EXPECT_EQ(SaturateToInt16(-40000.0f), -32768);
    EXPECT_EQ(SaturateToInt16(2.5f), 2);
    EXPECT_EQ(SaturateToInt16(3.5f), 4);
    EXPECT_EQ(SaturateToInt16(-0.5f), 0);
    RenderFixture f(40, 30);
    // One column and one row lie beyond 16 bits, and the three depths test rounding, a tie and
    // overflow.
    Vec3 screen[3] = {{70000.0f, 10.0f, 3.6f}, {5, -70000.0f, -2.5f}, {1, 2, 100000.7f}};
    Vec3 normals[3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    f.MakeTriangle(screen, normals);
    TriangleSetup t = PrepareTriangle(f.Inputs(5), 0);
    EXPECT_EQ(PointColumn(t.v[0].point), 32767);
    EXPECT_EQ(PointRow(t.v[0].point), 10);
    EXPECT_EQ(PointRow(t.v[1].point), -32768);
    EXPECT_EQ(t.v[0].depthWord, 4);
    EXPECT_EQ(t.v[1].depthWord, -2);
    // Depth wraps where coordinates saturate: 100000.7 rounds to 100001, whose low 16 bits are
    // 34465, or -31071 as a signed word.
    EXPECT_EQ(t.v[2].depthWord, static_cast<int16_t>(100001 & 0xFFFF));  // low 16 bits of the rounded depth
}

TEST(DispatchPreparation, MapIndexOfNormalsAndFaceColour) {
    RenderFixture f(40, 30);
    Vec3 screen[3] = {{1, 1, 0}, {20, 2, 0}, {5, 20, 0}};
    // Normals whose mean x and y are 0: the face colour is texel (255, 255).
    Vec3 normals[3] = {{0.6f, 0.0f, -0.8f}, {-0.6f, 0.0f, -0.8f}, {0.0f, 0.0f, -1.0f}};
    f.MakeTriangle(screen, normals);
    TriangleSetup flat = PrepareTriangle(f.Inputs(1), 0);
    // A mean of 0 gives index 255 * 0 + 255 = 255 in both directions. Rows of the map are 512
    // texels long, and the top byte is set on the result.
    EXPECT_EQ(flat.faceColour, f.maps.LightMap[255 * 512 + 255] | 0xFF000000u);
    TriangleSetup env = PrepareTriangle(f.Inputs(3), 0);
    EXPECT_EQ(env.v[0].env.u, 408);  // round(255 * 0.6 + 255) = 408
    EXPECT_EQ(env.v[0].env.v, 255);
    // The negative side mirrors it: 255 * -0.6 + 255 = 102.
    EXPECT_EQ(env.v[1].env.u, 102);
    TriangleSetup gouraud = PrepareTriangle(f.Inputs(2), 0);
    // Vertex 0 reads the light map at the same place the environment index named: column 408, row
    // 255.
    uint32_t texel = f.maps.LightMap[255 * 512 + 408];
    // Colour 0 is the lowest byte of the texel, and the other two follow upwards.
    EXPECT_EQ(gouraud.v[0].colour[0], texel & 0xFF);
    EXPECT_EQ(gouraud.v[0].colour[1], (texel >> 8) & 0xFF);
    EXPECT_EQ(gouraud.v[0].colour[2], (texel >> 16) & 0xFF);
}

TEST(DispatchPreparation, SpotLightColoursOfTheDefaultLight) {
    RenderFixture f(40, 30);
    // Light at (-500, -500, -900): vertex 0's normal points at it, vertex 1's away.
    Vec3 screen[3] = {{0, 0, 0}, {20, 2, 0}, {5, 20, 0}};
    // The squares sum to 1310000, so the distance is about 1144.6 and k makes the direction a unit
    // vector. Vertex 0 sits at the origin, so the vector to the light is simply its position.
    float k = 1.0f / std::sqrt(500.0f * 500 * 2 + 900.0f * 900);
    Vec3 toLight = {-500 * k, -500 * k, -900 * k};
    Vec3 normals[3] = {toLight, {-toLight.x, -toLight.y, -toLight.z}, {0, 0, 1}};
    f.MakeTriangle(screen, normals);
    TriangleSetup t = PrepareTriangle(f.Inputs(0), 0);
    EXPECT_EQ(t.v[0].colour[0], 33);
    EXPECT_EQ(t.v[0].colour[1], 255);
    EXPECT_EQ(t.v[0].colour[2], 255);
    // Vertex 1 faces away from the light and still keeps a colour above black.
    EXPECT_EQ(t.v[1].colour[0], 11);
    EXPECT_EQ(t.v[1].colour[1], 51);
    EXPECT_EQ(t.v[1].colour[2], 71);
}

TEST(WorkerBands, HalvesAndQuartersMeetWithoutOverlap) {
    const int W = 964, H = 666;
    ScreenBand top = WorkerBand(WorkerSet::Halves, 0, W, H), bottom = WorkerBand(WorkerSet::Halves, 1, W, H);
    EXPECT_EQ(top.ymin, 0);
    // Upper limits are exclusive, so the same number ends one band and starts the next.
    EXPECT_EQ(top.ymax, H / 2);  // row H/2 - 1 is the top worker's last
    EXPECT_EQ(bottom.ymin, H / 2);
    EXPECT_EQ(bottom.ymax, H);
    EXPECT_EQ(top.xmax, W);
    // -1 marks a pixel nobody has claimed. An overlap fails inside the loop and a gap fails in the
    // count after it.
    std::vector<int> owner(W * H, -1);
    for (int w = 0; w < 4; ++w) {
        ScreenBand b = WorkerBand(WorkerSet::Quarters, w, W, H);
        for (int y = b.ymin; y < b.ymax; ++y)
            for (int x = b.xmin; x < b.xmax; ++x) {
                EXPECT_EQ(owner[y * W + x], -1);
                owner[y * W + x] = w;
            }
    }
    EXPECT_EQ(std::count(owner.begin(), owner.end(), -1), 0);
    // Quarters are numbered left to right, then top to bottom.
    EXPECT_EQ(owner[0], 0);
    EXPECT_EQ(owner[W - 1], 1);
    EXPECT_EQ(owner[(H - 1) * W], 2);
    ScreenBand whole = WorkerBand(WorkerSet::MainThread, 0, W, H);
    EXPECT_EQ(whole.ymax, H);
    EXPECT_EQ(whole.xmax, W);
}

// Every face of up to two rows among a few columns (some beside the view)
// drawn alone in every triangle mode: no row outside DrawnRows may change,
// and for one row (two where the columns step by halves) it names exactly
// the rows that do.
TEST(DrawnRows, NamesTheRowsEveryTriangleModeDraws) {
    constexpr int Width = 8, Height = 3;
    // Columns -2 and 9 fall outside 0..7, so some faces are cut at the sides or miss the view.
    const int columns[] = {-2, 0, 1, 2, 3, 5, 9};
    RenderFixture f(Width, Height);
    std::vector<Vec3> points;
    for (int y = 0; y < Height; ++y)
        for (int x : columns) points.push_back({static_cast<float>(x), static_cast<float>(y), 40.0f + x + 3 * y});
    const uint32_t n = static_cast<uint32_t>(points.size());
    // Seven columns by three rows give 21 vertices, and all ordered triples of them make 9261
    // faces.
    ASSERT_TRUE(AllocateMesh(f.mesh, n, n * n * n));
    ASSERT_TRUE(ReserveFrameVertices(f.frame, n));
    for (uint32_t i = 0; i < n; ++i) {
        f.frame.ScreenVertices[i] = points[i];
        // One normal for all vertices, in both arrays, so modes reading either one get the same
        // input.
        f.frame.RotatedNormals[i] = f.mesh.VertexNormals[i] = {0.3f, -0.2f, -0.93f};
        // Inside the map: a face mapped beyond it is not drawn at all.
        f.mesh.TexCoords[i] = {static_cast<int16_t>(i * 37 % 512), static_cast<int16_t>(i * 11 % 512)};
    }
    // The triples include both windings as well as faces that collapse to a line or a point.
    for (uint32_t a = 0, k = 0; a < n; ++a)
        for (uint32_t b = 0; b < n; ++b)
            for (uint32_t c = 0; c < n; ++c) f.mesh.FaceArray[k++] = {a, b, c};
    // Rounds and packs the corners as 16-bit coordinates, the form that DrawnRows takes.
    auto point = [&](uint32_t v) { return PackPoint(SaturateToInt16(points[v].x), SaturateToInt16(points[v].y)); };
    for (uint8_t mode = 0; mode < RenderModeCount; ++mode) {
        if (ModeTable[mode].primitive != Primitive::Triangles) continue;
        // The value of an untouched depth entry depends on the mode, so the change test below
        // needs the matching one.
        const uint32_t clear = DepthClear(ModeTable[mode].depth);
        for (uint32_t face = 0; face < f.mesh.FaceCount; ++face) {
            const Face& t = f.mesh.FaceArray[face];
            PackedPoint corner[3] = {point(t.a), point(t.b), point(t.c)};
            // For modes with this flag the first and third corners are exchanged before DrawnRows
            // sees them. The top and bottom rows taken further down do not depend on the order.
            if (ModeTable[mode].spotLightScene) std::swap(corner[0], corner[2]);
            const bool halves = ColumnsStepByHalves(ModeTable[mode]);
            const RowSpan rows = DrawnRows(corner, Width, halves);
            f.Clear(mode);
            // The list holds a single face index, so whatever changes comes from this face.
            DispatchFaceList(f.Inputs(mode), f.WholeView(), &face, 1);
            const int top = std::min({PointRow(corner[0]), PointRow(corner[1]), PointRow(corner[2])});
            const int bottom = std::max({PointRow(corner[0]), PointRow(corner[1]), PointRow(corner[2])});
            for (int y = 0; y < Height; ++y) {
                // A row counts as changed if a colour or a depth entry differs; a pixel drawn in
                // black is still noticed when its depth was written.
                bool changed = false;
                for (int x = 0; x < Width; ++x)
                    changed |= f.image[y * Width + x] != 0 || f.depth[y * Width + x] != clear;
                const bool named = y >= rows.first && y < rows.end;
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " face " << t.a << " " << t.b << " " << t.c
                                                << " row " << y);
                // A row that changed must be named. The reverse is not demanded of taller faces,
                // which may have named rows without a pixel.
                if (changed) {
                    ASSERT_TRUE(named);
                }
                // The corners lie in rows 0 to 2, so with half steps this exact check applies to
                // all the faces; otherwise only to those spanning at most two rows.
                if (bottom - top <= (halves ? 2 : 1)) {
                    ASSERT_EQ(changed, named);
                }
            }
        }
    }
}

// Faces of every slope, some reaching past the view's sides, drawn alone in
// every triangle mode: no column more than ColumnSpare beyond the corners'
// columns may change, since the bins cut bands into slices by them. A wide
// view for long shallow edges, a tall one for steep edges whose steps add
// up over many rows.
TEST(DrawnColumns, EveryTriangleModeDrawsWithinItsCornersColumns) {
    struct View {
        int width, height;
    };
    for (const View view : {View{300, 20}, View{40, 600}}) {
        const int width = view.width, height = view.height;
        RenderFixture f(width, height);
        std::vector<Vec3> points;
        // Set anew for each view, so a failure can be repeated. The product wraps modulo 2^32,
        // which is well defined for unsigned numbers.
        uint32_t seed = 12345;
        auto next = [&](int range) {
            seed = seed * 1103515245u + 12345u;
            // The low 8 bits are dropped because the low bits of such a generator repeat after
            // short periods.
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
        };
        // For the 300 by 20 view, x runs from -30 to 329 and y from -2 to 21, so some corners lie
        // past the edges.
        for (int i = 0; i < 60; ++i)
            points.push_back({static_cast<float>(next(width + width / 5) - width / 10),
                              static_cast<float>(next(height + 4) - 2), 40.0f + static_cast<float>(next(50))});
        const uint32_t n = static_cast<uint32_t>(points.size()), faces = 300;
        ASSERT_TRUE(AllocateMesh(f.mesh, n, faces));
        ASSERT_TRUE(ReserveFrameVertices(f.frame, n));
        for (uint32_t i = 0; i < n; ++i) {
            f.frame.ScreenVertices[i] = points[i];
            f.frame.RotatedNormals[i] = f.mesh.VertexNormals[i] = {0.3f, -0.2f, -0.93f};
            f.mesh.TexCoords[i] = {static_cast<int16_t>(i * 37 % 512), static_cast<int16_t>(i * 11 % 512)};
        }
        // Corners are drawn independently, so a face may name a vertex twice.
        for (uint32_t k = 0; k < faces; ++k)
            f.mesh.FaceArray[k] = {static_cast<uint32_t>(next(n)), static_cast<uint32_t>(next(n)),
                                   static_cast<uint32_t>(next(n))};
        for (uint8_t mode = 0; mode < RenderModeCount; ++mode) {
            if (ModeTable[mode].primitive != Primitive::Triangles) continue;
            const uint32_t clear = DepthClear(ModeTable[mode].depth);
            int drawn = 0;
            for (uint32_t face = 0; face < faces; ++face) {
                const Face& t = f.mesh.FaceArray[face];
                const float xs[3] = {points[t.a].x, points[t.b].x, points[t.c].x};
                const float ys[3] = {points[t.a].y, points[t.b].y, points[t.c].y};
                // The allowance comes from the face's height in rows. Positions are whole numbers,
                // so the casts lose nothing.
                const int spare = ColumnSpare(static_cast<int>(*std::max_element(ys, ys + 3) - *std::min_element(ys, ys + 3)));
                const int lo = static_cast<int>(*std::min_element(xs, xs + 3)) - spare;
                const int hi = static_cast<int>(*std::max_element(xs, xs + 3)) + spare;
                // Leftovers from the previous face would otherwise be measured against this face's
                // columns.
                f.Clear(mode);
                DispatchFaceList(f.Inputs(mode), f.WholeView(), &face, 1);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        // Pixels whose colour and depth are both untouched are skipped; the rest
                        // must lie within lo and hi, both included.
                        if (f.image[y * width + x] == 0 && f.depth[y * width + x] == clear) continue;
                        ++drawn;
                        ASSERT_TRUE(x >= lo && x <= hi) << "view " << width << "x" << height << " mode " << int(mode)
                                                        << " face " << face << " column " << x << " allowed " << lo
                                                        << ".." << hi;
                    }
            }
            // Without this the test would pass for a mode that draws nothing.
            EXPECT_GT(drawn, 1000) << "mode " << int(mode);
        }
    }
}
