#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "raster/flat.h"
#include "raster/gouraud.h"
#include "tests/support/canvas.h"
#include "tests/support/render_fixture.h"

namespace {

struct Corner {
    int16_t x, y;
    int16_t depth;
    uint16_t b = 0, g = 0, r = 0;
};

TriangleSetup Triangle(const Corner (&c)[3], uint32_t colour = 0xFF102030) {
    TriangleSetup t{};
    for (int i = 0; i < 3; ++i) {
        t.v[i].point = PackPoint(c[i].x, c[i].y);
        t.v[i].depthWord = c[i].depth;
        t.v[i].floatDepth = c[i].depth;
        t.v[i].colour[0] = c[i].b, t.v[i].colour[1] = c[i].g, t.v[i].colour[2] = c[i].r;
        t.v[i].colour[3] = static_cast<uint16_t>(c[i].depth);
    }
    t.faceColour = colour;
    return t;
}

// --- Flat spans and triangles ------------------------------------------------

TEST(FlatSpan, EndsClippingAndDepths) {
    struct Case {
        int xa, xb;      // as handed in, either order
        int first, end;  // columns expected on the row
    };
    const Case cases[] = {
        {3, 3, -1, -1},   {2, 3, 2, 3},     {2, 4, 2, 4},   {2, 5, 2, 5},    {2, 6, 2, 6},
        {2, 7, 2, 7},     {7, 2, 2, 7},     {-5, 10, 0, 10}, {10, 30, 10, 16}, {16, 20, -1, -1},
        {-4, 0, -1, -1},  {-40, 40, 0, 16},
    };
    for (SpanPath path : RunnablePaths()) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "span " << k.xa << ".." << k.xb);
            Canvas cv(16, 3);
            const int32_t za = 1000 * 256, zb = za + 15 * 2560;
            FlatSpan(1, k.xa, k.xb, za, zb, 0x00345678, cv.Context(), path);
            EXPECT_EQ(cv.Covered(1), std::make_pair(k.first, k.end));
            EXPECT_EQ(cv.Covered(0).first, -1);
            EXPECT_EQ(cv.Covered(2).first, -1) << "spilled into the next row";
            // Depth at each column follows the ordered left end, including
            // the part cut off at column 0.
            const int xl = std::min(k.xa, k.xb), xr = std::max(k.xa, k.xb);
            const int32_t zl = k.xa < k.xb ? za : zb, zr = k.xa < k.xb ? zb : za;
            for (int x = std::max(k.first, 0); x < k.end; ++x) {
                EXPECT_EQ(cv.Pixel(x, 1), 0xFF345678u);
                EXPECT_EQ(cv.Depth(x, 1), zl + (x - xl) * ((zr - zl) / (xr - xl))) << "column " << x;
            }
        }
    }
}

TEST(FlatSpan, StrictDepthTestKeepsTheFirstOfEqualDepths) {
    for (SpanPath path : RunnablePaths()) {
        Canvas cv(12, 1);
        FlatSpan(0, 0, 12, 500, 500, 0x111111, cv.Context(), path);
        FlatSpan(0, 0, 12, 500, 500, 0x222222, cv.Context(), path);  // equal: loses
        FlatSpan(0, 0, 6, 499, 499, 0x333333, cv.Context(), path);   // nearer: wins
        FlatSpan(0, 6, 12, 501, 501, 0x444444, cv.Context(), path);  // farther: loses
        for (int x = 0; x < 12; ++x) EXPECT_EQ(cv.Pixel(x, 0), x < 6 ? 0xFF333333u : 0xFF111111u) << x;
    }
}

TEST(FlatTriangle, TopRowDrawnBottomRowNotDegenerateNothing) {
    Canvas cv(20, 12);
    FlatTriangle(Triangle({{2, 1, 10}, {12, 1, 10}, {2, 9, 10}}), cv.Context());
    for (int y = 0; y < 12; ++y) {
        // Rows 1..8, each from column 2 to the hypotenuse.
        if (y >= 1 && y <= 8)
            EXPECT_EQ(cv.Covered(y), std::make_pair(2, 2 + (10 * 256 - (y - 1) * 320) / 256)) << y;
        else
            EXPECT_EQ(cv.Covered(y).first, -1) << y;
    }
    Canvas line(20, 12);
    FlatTriangle(Triangle({{2, 5, 10}, {12, 5, 10}, {7, 5, 10}}), line.Context());
    FlatTriangle(Triangle({{4, 2, 10}, {4, 6, 10}, {4, 9, 10}}), line.Context());
    EXPECT_EQ(line.image, std::vector<uint32_t>(20 * 12, 0u));
}

TEST(FlatTriangle, BandsDrawOnlyTheirRowsOfEveryTriangle) {
    const int h = 20;
    const ScreenBand top = {0, h / 2, 0, 16}, bottom = {h / 2, h, 0, 16};
    // Top edge exactly on the first row of the lower band.
    {
        Canvas a(16, h), b(16, h);
        const TriangleSetup t = Triangle({{3, h / 2, 5}, {12, h / 2, 5}, {1, h - 1, 5}});
        FlatTriangle(t, a.Context(top));
        FlatTriangle(t, b.Context(bottom));
        EXPECT_EQ(a.image, std::vector<uint32_t>(16 * h, 0u));
        EXPECT_EQ(b.Covered(h / 2 - 1).first, -1);
        EXPECT_EQ(b.Covered(h / 2), std::make_pair(3, 12));
    }
    // Rows -10, -5 and ymax + 20 of the upper band: no vertex in it, yet
    // every one of its rows is crossed.
    {
        Canvas cv(16, h + 40);
        const TriangleSetup t = Triangle({{0, -10, 5}, {15, -5, 5}, {8, h / 2 + 20, 5}});
        FlatTriangle(t, cv.Context({0, h / 2, 0, 16}));
        for (int y = 0; y < h / 2; ++y) EXPECT_NE(cv.Covered(y).first, -1) << y;
        for (int y = h / 2; y < h + 40; ++y) EXPECT_EQ(cv.Covered(y).first, -1) << y;
    }
}

TEST(FlatSpanFloat, EqualDepthLosesInGroupsOfFourAndWinsInTheRest) {
    struct Case {
        int xa, xb;
        int firstKept;  // columns [start, start + firstKept) keep the first colour
    };
    // The groups start at the view-clipped left end.
    const Case cases[] = {{0, 3, 0}, {0, 4, 4}, {0, 6, 4}, {2, 11, 8}, {-2, 5, 4}, {9, 1, 8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "span " << k.xa << ".." << k.xb);
        Canvas cv(16, 1, 0, FloatDepthClear);
        FlatSpanFloat(0, k.xa, k.xb, 5.0f, 5.0f, 0x0000AA, cv.Context());
        FlatSpanFloat(0, k.xa, k.xb, 5.0f, 5.0f, 0x0000BB, cv.Context());
        const int start = std::max(std::min(k.xa, k.xb), 0), end = std::max(k.xa, k.xb);
        for (int x = 0; x < 16; ++x) {
            const uint32_t expected = x < start || x >= end ? 0u : x < start + k.firstKept ? 0xFF0000AAu : 0xFF0000BBu;
            EXPECT_EQ(cv.Pixel(x, 0), expected) << x;
        }
    }
}

TEST(FlatSpanFloat, DepthsRunPerLaneFromTheClippedEnd) {
    Canvas cv(16, 1, 0, FloatDepthClear);
    const float za = 1.0f, zb = 2.3f;
    FlatSpanFloat(0, -3, 14, za, zb, 0x000001, cv.Context());
    const float dz = (zb - za) / 17.0f;
    const float left = za + dz * 3.0f;
    for (int x = 0; x < 14; ++x) {
        float lane = left + static_cast<float>(x % 4) * dz;
        for (int g = 0; g < x / 4; ++g) lane += 4.0f * dz;
        EXPECT_EQ(FloatBits(cv.FloatDepth(x, 0)), FloatBits(lane)) << x;
    }
}

// --- Gouraud spans and triangles --------------------------------------------

GouraudEnd End(int32_t x, int16_t b, int16_t g, int16_t r, int32_t z = 0) { return {x, {b, g, r}, z}; }

uint8_t Blue(uint32_t p) { return p & 0xFF; }
uint8_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
uint8_t Red(uint32_t p) { return (p >> 16) & 0xFF; }

TEST(GouraudSpan, ColoursSaturateInsteadOfWrapping) {
    // From spans that are all tail to whole groups of four and eight with
    // one to seven pixels behind them, so every path's last pixels meet the
    // saturation as well as its vector loop.
    const int widths[] = {1, 2, 3, 5, 7, 257, 300, 301, 302, 303, 305, 307};
    for (SpanPath path : RunnablePaths()) {
        for (int width : widths) {
            SCOPED_TRACE(testing::Message() << "path " << int(path) << " width " << width);
            Canvas cv(320, 1);
            // Blue falls from 1 to 0 and its accumulator undershoots 0 from
            // pixel 257 on; green is a word above 255, red one below 0.
            GouraudSpan(0, End(0, 1, 400, -3), End(width, 0, 400, -3), cv.Context(), path);
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(Blue(cv.Pixel(x, 0)), x == 0 ? 1 : 0) << x;
                ASSERT_EQ(Green(cv.Pixel(x, 0)), 255) << x;
                ASSERT_EQ(Red(cv.Pixel(x, 0)), 0) << x;
            }
            EXPECT_EQ(cv.Pixel(width, 0), 0u);
        }
    }
}

TEST(GouraudSpan, WidthOneAndLeftClipping) {
    for (SpanPath path : RunnablePaths()) {
        Canvas one(8, 1);
        GouraudSpan(0, End(4, 90, 80, 70), End(3, 10, 20, 30), one.Context(), path);
        EXPECT_EQ(one.Covered(0), std::make_pair(3, 4));
        EXPECT_EQ(one.Pixel(3, 0) & 0xFFFFFF, 0x1E140Au);

        // From column -7 to 13, blue 0 to 200: the step is 2559 per pixel and
        // column 0 starts at the word 0 + (2559 * 7 >> 8) = 69, dropping the
        // fraction of the seven steps.
        Canvas clip(16, 1);
        GouraudSpan(0, End(-7, 0, 0, 0), End(13, 200, 0, 0), clip.Context(), path);
        const int expected[] = {69, 78, 88, 98};
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Blue(clip.Pixel(x, 0)), expected[x]) << x;
        EXPECT_EQ(clip.Covered(0), std::make_pair(0, 13));
    }
}

// The span as described, pixel by pixel, for comparison with the vector paths.
void ModelGouraudSpan(Canvas& cv, int row, GouraudEnd a, GouraudEnd b) {
    if (a.x == b.x) return;
    if (a.x > b.x) std::swap(a, b);
    if (a.x >= cv.width || b.x <= 0) return;
    const int32_t q = 32768 / (b.x - a.x);
    const int32_t dz = static_cast<int32_t>(static_cast<int64_t>(b.z - a.z) * q) >> 15;
    int32_t dc[3];
    for (int i = 0; i < 3; ++i) dc[i] = (static_cast<int16_t>(b.colour[i] - a.colour[i]) * q) >> 7;
    if (a.x <= 0) {
        for (int i = 0; i < 3; ++i) a.colour[i] = static_cast<int16_t>(a.colour[i] + ((dc[i] * -a.x) >> 8));
        a.z += dz * -a.x;
        a.x = 0;
    }
    const int xr = std::min(b.x, cv.width);
    int32_t acc[3] = {a.colour[0] * 256, a.colour[1] * 256, a.colour[2] * 256};
    for (int k = 0; k < xr - a.x; ++k) {
        uint32_t& stored = cv.depth[row * cv.width + a.x + k];
        const int32_t z = a.z + k * dz;
        if (z < static_cast<int32_t>(stored)) {
            stored = static_cast<uint32_t>(z);
            uint32_t p = 0;
            for (int i = 0; i < 3; ++i) p |= static_cast<uint32_t>(std::clamp(acc[i] >> 8, 0, 255)) << (8 * i);
            cv.image[row * cv.width + a.x + k] = p | 0xFF000000u;
        }
        for (int i = 0; i < 3; ++i) acc[i] += dc[i];
    }
}

TEST(GouraudSpan, VectorPathsMatchThePixelByPixelSpan) {
    for (SpanPath path : RunnablePaths()) {
        std::mt19937 random(7);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        Canvas fast(61, 4), model(61, 4);
        for (size_t i = 0; i < fast.depth.size(); ++i) fast.depth[i] = model.depth[i] = pick(-60000, 60000);
        for (int n = 0; n < 2000; ++n) {
            const int row = pick(0, 3);
            const GouraudEnd a = End(pick(-30, 90), pick(-20, 300), pick(0, 255), pick(0, 255), pick(-80000, 80000));
            const GouraudEnd b = End(pick(-30, 90), pick(-20, 300), pick(0, 255), pick(0, 255), pick(-80000, 80000));
            GouraudSpan(row, a, b, fast.Context(), path);
            ModelGouraudSpan(model, row, a, b);
        }
        EXPECT_EQ(fast.image, model.image);
        EXPECT_EQ(fast.depth, model.depth);
    }
}

TEST(GouraudTriangle, EqualColoursFillExactly) {
    Canvas cv(40, 30);
    GouraudTriangle(Triangle({{-5, 2, 7, 12, 200, 99}, {37, 11, 90, 12, 200, 99}, {9, 28, -40, 12, 200, 99}}),
                    cv.Context());
    int drawn = 0;
    for (uint32_t p : cv.image) {
        if (!p) continue;
        EXPECT_EQ(p & 0xFFFFFF, 0x63C80Cu);
        ++drawn;
    }
    EXPECT_GT(drawn, 300);
}

// A triangle worked out by hand from the fixed-point rules: the edges step
// by ((end - start) * floor(32768 / rows)) >> 7, so dividing exactly, or
// rounding the steps another way, moves colours and ends on these rows.
TEST(GouraudTriangle, GoldenTriangleFollowsTheReciprocalSteps) {
    struct Row {
        int y, first;
        std::vector<uint32_t> pixels;  // red, green, blue from column `first` on
    };
    const Row golden[] = {
        {2, 3, {0x82DF1A, 0x78D423, 0x6FCA2D}},
        {3, 3, {0x8DD920, 0x83CE29, 0x7AC433, 0x70B93D, 0x67AF47, 0x5DA451}},
        {4, 4, {0x98D227, 0x8DC632, 0x82BA3D, 0x77AE48, 0x6DA353, 0x62975E, 0x578B69, 0x4C7F74}},
        {5, 4, {0xA3CC2D, 0x98C037, 0x8EB542, 0x83A94D, 0x799E57, 0x6E9262, 0x64876D, 0x597B78, 0x4F7082, 0x44648D,
                0x3A5998}},
        {6, 4, {0xAEC633, 0xA4BB3C, 0x9AB046, 0x91A650, 0x879B5A, 0x7E9164, 0x74866E, 0x6A7C78, 0x617182, 0x57678C,
                0x4E5C96, 0x4452A0, 0x3A47AA, 0x313DB4, 0x2732BE}},
        {7, 5, {0xB9BF3A, 0xAEB444, 0xA4A94E, 0x9A9E58, 0x909362, 0x86886D, 0x7C7D77, 0x727281, 0x68678B, 0x5E5C96,
                0x5451A0, 0x4A46AA}},
        {8, 5, {0xC4B940, 0xBAAE49, 0xB0A353, 0xA6995D, 0x9D8E67, 0x938471, 0x89797B, 0x806E85, 0x76648F, 0x6C5999}},
        {9, 5, {0xCFB346, 0xC5A94F, 0xBC9F58, 0xB39561, 0xAA8B6B, 0xA18174, 0x98777D, 0x8F6D86}},
        {10, 6, {0xDAAC4D, 0xD0A156, 0xC69660, 0xBC8C6A, 0xB28174}},
        {11, 6, {0xE5A653, 0xDC9D5B, 0xD49463}},
    };
    // Rows 5, 11 and 6 between the vertices: none of them divides 32768.
    const TriangleSetup t =
        Triangle({{3, 1, 40, 20, 230, 120}, {19, 6, -75, 200, 40, 30}, {7, 12, 10, 90, 160, 240}});
    Canvas expected(24, 16);
    for (const Row& row : golden)
        for (size_t i = 0; i < row.pixels.size(); ++i)
            expected.image[row.y * 24 + row.first + static_cast<int>(i)] = 0xFF000000u | row.pixels[i];
    Canvas cv(24, 16);
    GouraudTriangle(t, cv.Context());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(cv.Pixel(x, y), expected.Pixel(x, y)) << x << ", " << y;
}

TEST(GouraudTriangle, VertexOrderDoesNotMatter) {
    const Corner triangles[][3] = {
        {{3, 2, 5, 0, 100, 255}, {30, 9, -20, 255, 0, 40}, {12, 25, 60, 80, 180, 0}},  // general
        {{4, 3, 0, 10, 20, 30}, {28, 3, 50, 200, 100, 0}, {15, 24, 9, 90, 255, 128}},  // flat top
        {{16, 1, 0, 10, 20, 30}, {2, 22, 50, 200, 100, 0}, {35, 22, 9, 90, 255, 1}},   // flat bottom
        {{-9, 4, 5, 255, 255, 255}, {10, 27, 8, 0, 0, 0}, {39, 12, -3, 0, 255, 0}},    // clipped left
    };
    for (const auto& corners : triangles) {
        std::array<int, 3> order = {0, 1, 2};
        Canvas first(36, 28);
        GouraudTriangle(Triangle(corners), first.Context());
        EXPECT_NE(first.Covered(10).first, -1);
        while (std::next_permutation(order.begin(), order.end())) {
            const Corner permuted[3] = {corners[order[0]], corners[order[1]], corners[order[2]]};
            Canvas other(36, 28);
            GouraudTriangle(Triangle(permuted), other.Context());
            EXPECT_EQ(other.image, first.image) << order[0] << order[1] << order[2];
        }
    }
}

// Random small and clipped triangles over random depths, drawn into bands
// that end at every column: a vector kernel that reads or writes past a
// span's end, or past its band, shows as a difference from the scalar one.
// Vertex values are 16-bit words and their differences wrap as words do:
// depths 30000 and -30000 lie 5536 apart, so from the top corner the
// depths climb towards 35536 rather than fall through zero.
TEST(IntegerTriangles, VertexDifferencesWrapAtSixteenBits) {
    const TriangleSetup t = Triangle({{20, 0, 30000}, {0, 40, -30000}, {40, 40, -30000}});
    for (SpanPath path : RunnablePaths()) {
        for (bool gouraud : {false, true}) {
            SCOPED_TRACE(gouraud ? "Gouraud" : "flat");
            Canvas cv(48, 48);
            if (gouraud)
                GouraudTriangleAt(t, cv.Context(), path);
            else
                FlatTriangleAt(t, cv.Context(), path);
            int drawn = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x) {
                    if (!cv.Drawn(x, y)) continue;
                    ++drawn;
                    ASSERT_GE(cv.Depth(x, y), 29999 * 256) << x << ", " << y;
                    ASSERT_LE(cv.Depth(x, y), 35537 * 256) << x << ", " << y;
                }
            EXPECT_GT(drawn, 600);
            EXPECT_GT(cv.Depth(20, 38), cv.Depth(20, 10) + 3000 * 256) << "the depths climb towards the bottom";
        }
    }
}

TEST(IntegerTriangles, EveryPathDrawsTheScalarPictureInAnyBand) {
    using Draw = void (*)(const TriangleSetup&, const RasterContext&, SpanPath);
    const struct {
        const char* family;
        Draw draw;
    } families[] = {{"flat", FlatTriangleAt}, {"gouraud", GouraudTriangleAt}};
    std::mt19937 random(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    constexpr int W = 45, H = 20;
    for (const auto& family : families)
    for (SpanPath path : RunnablePaths()) {
        SCOPED_TRACE(testing::Message() << family.family << " path " << int(path));
        for (int right = 1; right <= W; ++right) {
            Canvas fast(W, H), model(W, H);
            for (size_t i = 0; i < fast.depth.size(); ++i) fast.depth[i] = model.depth[i] = pick(-30000, 30000) << 8;
            const ScreenBand band{2, H - 3, static_cast<uint16_t>(right / 3), static_cast<uint16_t>(right)};
            for (int n = 0; n < 60; ++n) {
                Corner c[3];
                for (Corner& v : c)
                    v = {static_cast<int16_t>(pick(-8, W + 8)), static_cast<int16_t>(pick(-3, H + 3)),
                         static_cast<int16_t>(pick(-30000, 30000)), static_cast<uint16_t>(pick(0, 255)),
                         static_cast<uint16_t>(pick(0, 255)), static_cast<uint16_t>(pick(0, 255))};
                family.draw(Triangle(c), fast.Context(band), path);
                family.draw(Triangle(c), model.Context(band), SpanPath::Scalar);
            }
            ASSERT_EQ(fast.image, model.image) << "band ends at " << right;
            ASSERT_EQ(fast.depth, model.depth) << "band ends at " << right;
        }
    }
}

// Far corners make spans thousands of columns wide (past the reciprocal
// table), steps that wrap, and edges clipped at column 0; colour words
// beyond a byte saturate. Tall faces walk many rows between the corners.
TEST(GouraudTriangle, WideTallAndFarFacesMatchTheScalarPath) {
    std::mt19937 random(25);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    constexpr int W = 2600, H = 40;
    const ScreenBand bands[] = {{0, H, 0, W}, {3, 29, 5, 2053}, {11, 12, 0, 7}};
    for (SpanPath path : RunnablePaths()) {
        SCOPED_TRACE(testing::Message() << "path " << int(path));
        for (const ScreenBand& band : bands) {
            Canvas fast(W, H), model(W, H);
            for (int n = 0; n < 40; ++n) {
                const int reach = n % 2 ? 16000 : W + 200;
                Corner c[3];
                for (Corner& v : c)
                    v = {static_cast<int16_t>(pick(-reach, reach)), static_cast<int16_t>(pick(-60, H + 60)),
                         static_cast<int16_t>(pick(-32768, 32767)), static_cast<uint16_t>(pick(0, 65535)),
                         static_cast<uint16_t>(pick(0, 300)), static_cast<uint16_t>(pick(0, 255))};
                GouraudTriangleAt(Triangle(c), fast.Context(band), path);
                GouraudTriangleAt(Triangle(c), model.Context(band), SpanPath::Scalar);
            }
            ASSERT_EQ(fast.image, model.image) << "band " << band.xmin << ".." << band.xmax;
            ASSERT_EQ(fast.depth, model.depth) << "band " << band.xmin << ".." << band.xmax;
        }
    }
}

// The eight-lane walk takes a span's reciprocal as a truncated float
// quotient: it must equal the integer one for every width a span can have.
TEST(GouraudTriangle, FloatReciprocalIsExactForEverySpanWidth) {
    int wrong = 0;
    for (int32_t n = 1; n < (1 << 24); ++n)
        wrong += static_cast<int32_t>(32768.0f / static_cast<float>(n)) != 32768 / n;
    EXPECT_EQ(wrong, 0);
}

// --- Bands --------------------------------------------------------------------

TEST(BandMend, PictureIsTheSameWhateverTheBands) {
    RenderFixture f(320, 240);
    // Zoomed in on a coarse torus, so that triangles are far larger than
    // the thin bands below and reach past every side of the view.
    f.MakeTorus(9, 6);
    f.Project(40, 70, 20, 300.0f);
    const std::vector<ScreenBand> rowCuts = {{0, 1, 0, 320}, {1, 37, 0, 320}, {37, 38, 0, 320},
                                             {38, 121, 0, 320}, {121, 240, 0, 320}};
    const std::vector<ScreenBand> quarterCuts = {{0, 119, 0, 131}, {0, 119, 131, 320}, {119, 240, 0, 1},
                                                 {119, 240, 1, 131}, {119, 240, 131, 320}};
    for (uint8_t mode : {0, 1, 2, 10}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        f.DrawBands(mode, {f.WholeView()});
        const std::vector<uint32_t> image = f.image, depth = f.depth;
        EXPECT_GT(std::count_if(image.begin(), image.end(), [](uint32_t p) { return p != 0; }), 320 * 240 / 3);
        for (const auto& bands : {f.WorkerBands(mode), rowCuts, quarterCuts}) {
            f.DrawBands(mode, bands);
            EXPECT_EQ(f.image, image);
            EXPECT_EQ(f.depth, depth);
        }
    }
}

}  // namespace
