// Gouraud shaded lines (mode 9) and textured lines (modes 11, 12).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "maps/maps.h"
#include "raster/raster.h"
#include "tests/support/canvas.h"

namespace {

constexpr uint32_t Untouched = 0xDEADBEEFu;

// All four bytes distinct per texel.
const std::vector<uint32_t> LineMap = [] {
    std::vector<uint32_t> map(MapTexels);
    for (uint32_t i = 0; i < MapTexels; ++i) map[i] = i * 0x9E3779B1u;
    return map;
}();

Canvas LineCanvas() { return Canvas(32, 24, Untouched); }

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
            const PixelSet expected(k.pixels.begin(), k.pixels.end());
            EXPECT_EQ(canvas.Written(), expected);
        }
}

TEST(LineWalk, LineWithAnEndOffTheViewIsLeftOutWhole) {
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

TEST(LineWalk, DepthIsInterpolatedTestedAndStoredOnSteepLinesToo) {
    for (const Drawer& d : Drawers) {
        SCOPED_TRACE(d.name);
        Canvas canvas = LineCanvas();
        // Steep: z 0 -> 100 over 10 rows steps 2560 a pixel.
        d.draw(End(10, 10, 0), End(13, 20, 100), canvas);
        EXPECT_EQ(canvas.Depth(10, 10), 0);
        EXPECT_EQ(canvas.Depth(11, 15), 5 * 2560);
        EXPECT_EQ(canvas.Depth(12, 19), 9 * 2560);

        // A steep line in front hides one behind; equal depth does not overwrite.
        Canvas layers = LineCanvas();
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
        line(80, 30);   // behind
        line(20, 120);  // equal
        EXPECT_EQ(layers.image, nearImage);
        EXPECT_EQ(layers.Depth(5, 2), 20 * 256);
    }
}

TEST(ShadedLine, BlackToWhiteOverTenPixels) {
    // 255 * 256 / 10 = 6528 a pixel.
    const uint32_t levels[10] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
    for (bool reversed : {false, true}) {
        Canvas canvas = LineCanvas();
        LineEnd black = End(0, 5, 0, 0), white = End(10, 5, 0, 255);
        if (reversed)
            ShadedLine(white, black, canvas.Context());
        else
            ShadedLine(black, white, canvas.Context());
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
        TexturedLine(End(2, 4, 0, 0, k.from), End(static_cast<int16_t>(2 + k.n), 4, 0, 0, k.to), canvas.Context(),
                     LineMap.data());
        for (int i = 0; i < k.n; ++i) EXPECT_EQ(canvas.Pixel(2 + i, 4), LineMap[k.texels[i]]) << i;
    }
}

}  // namespace
