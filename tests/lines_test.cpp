// Gouraud shaded lines (mode 9) and textured lines (modes 11, 12).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "maps/maps.h"
#include "raster/draw.h"
#include "raster/raster.h"
#include "tests/support/canvas.h"

namespace {

constexpr uint32_t Untouched = 0xDEADBEEFu;

// All four bytes distinct per texel.
const std::vector<uint32_t> LineMap = [] {
    // Multiplying by an odd number modulo 2^32 is one to one, so no two texels share a value and a
    // wrong index cannot pass by chance.
    std::vector<uint32_t> map(MapTexels);
    for (uint32_t i = 0; i < MapTexels; ++i) map[i] = i * 0x9E3779B1u;
    return map;
}();

Canvas LineCanvas() { return Canvas(32, 24, Untouched); }

// The default coordinate picks texel 0, whose value 0 differs from Untouched, so textured lines
// show up in the geometry cases as well as white shaded ones.
LineEnd End(int16_t x, int16_t y, int16_t z = 0, uint16_t grey = 255, MapCoord coord = {0, 0}) {
    return {x, y, z, {grey, grey, grey}, coord};
}

// Both drawers share one walk; each geometry case runs through both.
struct Drawer {
    const char* name;
    std::function<void(const LineEnd&, const LineEnd&, Canvas&)> draw;
};
const Drawer Drawers[] = {
    {"shaded", [](const LineEnd& a, const LineEnd& b, Canvas& c) { ShadedLine(a, b, c.Context()); }},
    {"textured", [](const LineEnd& a, const LineEnd& b, Canvas& c) { TexturedLine(a, b, c.Context(), LineMap.data()); }},
};

// P is the upper end of a steep line and the left end of any other, whichever order the ends come
// in. A diagonal counts as not steep: from 5,5 to 2,8 it starts at 2,8 and leaves out 5,5. The
// minor coordinate moves in 1/256 steps and is rounded down: with step 76 from column 10, row 13
// has 2560 + 228, still column 10, and row 14 has 2560 + 304, column 11.
TEST(LineWalk, PixelsOfEveryCaseFromPToButNotIncludingQ) {
    using Points = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        int16_t ax, ay, bx, by;
        Points pixels;
    } cases[] = {
        {"steep, step 3 * 256 / 10 = 76", 10, 10, 13, 20,
         {{10, 10}, {10, 11}, {10, 12}, {10, 13}, {11, 14}, {11, 15}, {11, 16}, {12, 17}, {12, 18}, {12, 19}}},
        {"steep given bottom first", 13, 20, 10, 10,
         {{10, 10}, {10, 11}, {10, 12}, {10, 13}, {11, 14}, {11, 15}, {11, 16}, {12, 17}, {12, 18}, {12, 19}}},
        {"steep leftwards rounds towards minus infinity", 13, 10, 10, 20,
         {{13, 10}, {12, 11}, {12, 12}, {12, 13}, {11, 14}, {11, 15}, {11, 16}, {10, 17}, {10, 18}, {10, 19}}},
        {"shallow, step 2 * 256 / 5 = 102", 2, 3, 7, 5, {{2, 3}, {3, 3}, {4, 3}, {5, 4}, {6, 4}}},
        {"diagonal upwards", 5, 5, 2, 8, {{2, 8}, {3, 7}, {4, 6}}},
        {"vertical given bottom first", 4, 9, 4, 6, {{4, 6}, {4, 7}, {4, 8}}},
        {"horizontal given right first", 9, 1, 6, 1, {{6, 1}, {7, 1}, {8, 1}}},
        {"ends at the last column and row", 31, 20, 31, 23, {{31, 20}, {31, 21}, {31, 22}}},
        {"coincident ends", 3, 3, 3, 3, {}},
    };
    for (const Drawer& d : Drawers)
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << d.name << ": " << k.name);
            Canvas canvas = LineCanvas();
            d.draw(End(k.ax, k.ay), End(k.bx, k.by), canvas);
            // Comparing whole sets catches stray pixels as well as missing ones.
            const PixelSet expected(k.pixels.begin(), k.pixels.end());
            EXPECT_EQ(canvas.Written(), expected);
        }
}

TEST(LineWalk, LineWithAnEndOffTheViewIsLeftOutWhole) {
    // At 32 and 24 the outside end is the one a walk would not draw anyway, yet the line must
    // still be dropped and not shortened.
    const std::pair<LineEnd, LineEnd> cases[] = {
        {End(-1, 5), End(10, 5)},  {End(10, 5), End(32, 5)},  // columns -1 and the view width
        {End(10, -1), End(10, 9)}, {End(10, 9), End(12, 24)},  // rows -1 and the view height
    };
    for (const Drawer& d : Drawers)
        for (const auto& [a, b] : cases) {
            Canvas canvas = LineCanvas();
            d.draw(a, b, canvas);
            EXPECT_TRUE(canvas.Written().empty()) << d.name << " " << a.x << "," << a.y << " " << b.x << "," << b.y;
            EXPECT_EQ(canvas.depth, std::vector<uint32_t>(canvas.depth.size(), ClearDepth));
        }
}

// A band walks only its own rows, yet must draw there exactly what a walk
// over the whole line draws: every slope, both directions, ends on, off and
// far off the view, lines crossing and hiding each other.
TEST(LineWalk, EveryBandDrawsItsRowsOfTheWholeViewsLinesAndNoOthers) {
    std::vector<std::pair<LineEnd, LineEnd>> lines;
    uint32_t seed = 12345;
    auto next = [&](int range) {
        // The fixed seed makes every run draw the same lines. The low bits of such a generator
        // repeat after short periods, so they are shifted out before the remainder is taken.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    auto end = [&] {
        const int16_t far[] = {-32768, -1, 32767};
        // About one end in ten lies outside in both coordinates, up to the limits of int16_t; the
        // others fall within the 40 x 37 view.
        const bool off = next(10) == 0;
        const int16_t x = off ? far[next(3)] : static_cast<int16_t>(next(40));
        const int16_t y = off ? far[next(3)] : static_cast<int16_t>(next(37));
        const uint16_t c = static_cast<uint16_t>(next(256));
        return LineEnd{x, y, static_cast<int16_t>(next(600) - 300), {c, static_cast<uint16_t>(255 - c), 7},
                       {static_cast<int16_t>(next(512)), static_cast<int16_t>(next(512))}};
    };
    // Braces evaluate their items from left to right, so the first end always takes its numbers
    // from the generator before the second.
    for (int i = 0; i < 300; ++i) lines.push_back({end(), end()});
    // Long ones from edge to edge.
    lines.push_back({End(0, 0, 5), End(39, 36, -5)});
    lines.push_back({End(39, 1, 0), End(0, 35, 9)});
    lines.push_back({End(3, 36, 1), End(38, 0, 2)});

    struct Walker {
        const char* name;
        std::function<void(const LineEnd&, const LineEnd&, Canvas&, ScreenBand)> draw;
    };
    const Walker walkers[] = {
        {"shaded", [](const LineEnd& a, const LineEnd& b, Canvas& c, ScreenBand band) { ShadedLine(a, b, c.Context(band)); }},
        {"textured",
         [](const LineEnd& a, const LineEnd& b, Canvas& c, ScreenBand band) {
             TexturedLine(a, b, c.Context(band), LineMap.data());
         }},
        {"plain",
         [](const LineEnd& a, const LineEnd& b, Canvas& c, ScreenBand band) {
             // Its callers keep both ends in the view.
             auto in = [&](const LineEnd& e) { return e.x >= 0 && e.x < c.width && e.y >= 0 && e.y < c.height; };
             // Tests against the whole view, not the band, so a line whose ends lie in other rows
             // still reaches the walk.
             if (!in(a) || !in(b)) return;
             // No depth buffer is passed, so for this walker the depth comparison below only shows
             // that both canvases stay clear.
             DrawContext draw{c.image.data(), c.width, 0x0000FF00};
             DrawLineInRows(draw, a.x, a.y, b.x, b.y, band.ymin, band.ymax);
         }},
    };
    for (const Walker& w : walkers) {
        Canvas whole(40, 37, Untouched);
        for (const auto& [a, b] : lines) w.draw(a, b, whole, whole.Whole());
        // Guards against an empty comparison: if little or nothing were drawn, the bands would
        // match trivially.
        ASSERT_GT(whole.Written().size(), 300u) << w.name;
        // 37 rows do not divide by 2, 5 or 16, so those heights end in a shorter band of 1, 2 or 5
        // rows.
        for (int rows : {1, 2, 5, 16}) {
            for (int top = 0; top < whole.height; top += rows) {
                SCOPED_TRACE(testing::Message() << w.name << ": rows " << top << " + " << rows);
                const int bottom = std::min(top + rows, whole.height);
                Canvas band(40, 37, Untouched);
                const ScreenBand b{static_cast<uint16_t>(top), static_cast<uint16_t>(bottom), 0, 40};
                // The order must match the whole view's, because at equal depth the line drawn
                // first keeps the pixel.
                for (const auto& [p, q] : lines) w.draw(p, q, band, b);
                for (int y = 0; y < whole.height; ++y)
                    for (int x = 0; x < whole.width; ++x) {
                        const bool inside = y >= top && y < bottom;
                        ASSERT_EQ(band.Pixel(x, y), inside ? whole.Pixel(x, y) : Untouched) << x << "," << y;
                        ASSERT_EQ(band.Depth(x, y), inside ? whole.Depth(x, y) : int32_t(ClearDepth)) << x << "," << y;
                    }
            }
        }
    }
}

TEST(LineWalk, DepthIsInterpolatedTestedAndStoredOnSteepLinesToo) {
    for (const Drawer& d : Drawers) {
        SCOPED_TRACE(d.name);
        Canvas canvas = LineCanvas();
        // Steep: z 0 -> 100 over 10 rows steps 2560 a pixel.
        d.draw(End(10, 10, 0), End(13, 20, 100), canvas);
        // Depth is stored in 1/256 units: 100 * 256 / 10 = 2560 a row, so row 15, five rows down,
        // holds 12800.
        EXPECT_EQ(canvas.Depth(10, 10), 0);
        EXPECT_EQ(canvas.Depth(11, 15), 5 * 2560);
        EXPECT_EQ(canvas.Depth(12, 19), 9 * 2560);

        // A steep line in front hides one behind; equal depth does not overwrite.
        Canvas layers = LineCanvas();
        // u serves both as grey level and as map column, so either drawer gives each call its own
        // colour.
        auto line = [&](int16_t z, int16_t u) {
            d.draw(End(5, 2, z, static_cast<uint16_t>(u), {u, 0}), End(8, 14, z, static_cast<uint16_t>(u), {u, 0}),
                   layers);
        };
        line(50, 10);
        uint32_t far = layers.Pixel(5, 2);
        line(20, 200);
        uint32_t near = layers.Pixel(5, 2);
        EXPECT_NE(near, far);
        auto nearImage = layers.image;
        // Both lines bring new colours, 30 and 120, so a single pixel wrongly overwritten would
        // change the image.
        line(80, 30);   // behind
        line(20, 120);  // equal
        EXPECT_EQ(layers.image, nearImage);
        EXPECT_EQ(layers.Depth(5, 2), 20 * 256);
    }
}

TEST(ShadedLine, BlackToWhiteOverTenPixels) {
    // 255 * 256 / 10 = 6528 a pixel.
    const uint32_t levels[10] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
    // Swapping the ends must not change a pixel: the walk starts at the left, and the colours have
    // to be swapped along with the positions.
    for (bool reversed : {false, true}) {
        Canvas canvas = LineCanvas();
        LineEnd black = End(0, 5, 0, 0), white = End(10, 5, 0, 255);
        if (reversed)
            ShadedLine(white, black, canvas.Context());
        else
            ShadedLine(black, white, canvas.Context());
        // The levels are rounded down: at x = 3, 3 * 6528 / 256 = 76.5 gives 76. The factor
        // repeats the level in the three low bytes and leaves the top one zero.
        for (int x = 0; x < 10; ++x) EXPECT_EQ(canvas.Pixel(x, 5), levels[x] * 0x010101u) << x;
        EXPECT_EQ(canvas.Pixel(10, 5), Untouched);
    }
}

TEST(ShadedLine, ChannelsBlendSeparately) {
    Canvas canvas = LineCanvas();
    LineEnd a = End(3, 3), b = End(3, 7);  // vertical, n = 4
    a.colour[0] = 200, a.colour[1] = 0, a.colour[2] = 17;
    b.colour[0] = 0, b.colour[1] = 100, b.colour[2] = 17;
    ShadedLine(a, b, canvas.Context());
    // blue steps -12800, green 6400, red 0.
    const uint32_t pixels[4] = {0x1100C8, 0x111996, 0x113264, 0x114B32};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(canvas.Pixel(3, 3 + i), pixels[i]) << i;
}

TEST(TexturedLine, TexelsCopiedWholeAlongInterpolatedCoordinates) {
    // A texel's index is v * 512 + u. The wrap applies to the whole index and not to u alone: u =
    // 512 in row 511 gives 262144, which becomes 0, where wrapping u would give 261632, the start
    // of the same row.
    struct Case {
        const char* name;
        MapCoord from, to;
        int n;
        std::vector<uint32_t> texels;
    } cases[] = {
        {"u 0 -> 10 over 5 pixels", {0, 0}, {10, 0}, 5, {0, 2, 4, 6, 8}},
        {"one coordinate, one texel", {77, 300}, {77, 300}, 3, {300 * 512 + 77, 300 * 512 + 77, 300 * 512 + 77}},
        {"v moves a row per pixel", {5, 0}, {5, 3}, 3, {5, 517, 1029}},
        {"past the last texel wraps to the first", {510, 511}, {514, 511}, 4, {262142, 262143, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas canvas = LineCanvas();
        // The excluded end sits n columns on, so exactly n pixels are drawn. Both ends are black,
        // so a texel shaded by the line's colour would not match the map.
        TexturedLine(End(2, 4, 0, 0, k.from), End(static_cast<int16_t>(2 + k.n), 4, 0, 0, k.to), canvas.Context(),
                     LineMap.data());
        for (int i = 0; i < k.n; ++i) EXPECT_EQ(canvas.Pixel(2 + i, 4), LineMap[k.texels[i]]) << i;
    }
}

}  // namespace
