/*
 * Checks the two bump-mapped triangle fillers and the span routine BumpSpan against pixels and
 * depths worked out by hand. BumpTriangle (mode 4) shows the environment texel it looks up, and
 * BumpTextureTriangle (mode 8) darkens that texel by the texture. FlatMaps gives the environment
 * texels distinct values, so a pixel's colour tells which one was read, and DrawConstant holds the
 * coordinates constant, so the single pixel (8, 8) can speak for a triangle. The test owns the
 * maps and lends them to the canvas context by pointer, so they must outlive the drawing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "raster/mapped_bump.h"
#include "tests/support/raster_canvas.h"

namespace {

// For a place on the map the index stays below 512 * 512 = 0x40000 and leaves the 0xA5 in the top
// byte alone, so even the texel at (0, 0) differs from the black of a failed lookup. EnvAt(300,
// 100) is 0xA500C92C.
uint32_t EnvAt(int column, int row) { return 0xA5000000u | static_cast<uint32_t>(row * 512 + column); }

// Environment texels name their index, the texture is white, the relief flat.
std::unique_ptr<Maps> FlatMaps() {
    auto maps = std::make_unique<Maps>();
    maps->EnvironmentMap = IndexMap();
    std::fill(maps->TextureImage.begin(), maps->TextureImage.end(), 0xFFFFFFFFu);
    // Any constant height would do: the lookup moves by height differences, and here they are all
    // zero.
    std::fill(maps->BumpMap.begin(), maps->BumpMap.end(), 77);
    return maps;
}

// A triangle whose every pixel has the same texture and environment coordinate.
void DrawConstant(Canvas& canvas, const Maps& maps, BumpMember member, MapCoord tex, MapCoord env) {
    // Depth 9 at all three corners leaves no slope, so the tests can expect exactly 9 * 256 at (8,
    // 8).
    TriangleSetup t = Triangle({2, 2, 9, tex, env}, {30, 4, 9, tex, env}, {6, 30, 9, tex, env});
    if (member == BumpMember::Bump)
        BumpTriangle(t, canvas.Context(&maps));
    else
        BumpTextureTriangle(t, canvas.Context(&maps));
}

TEST(BumpTriangle, FlatReliefReadsTheEnvironmentWithColumnAndRowCrossed) {
    auto maps = FlatMaps();
    Canvas bump(32, 32), mapped(32, 32);
    // Unequal coordinates make the crossing visible: the bump filler takes ev = 300 as column and
    // eu = 100 as row, texel 100 * 512 + 300 = 51500, while MappedTriangle reads texel 300 * 512 +
    // 100 = 153700.
    const MapCoord env{100, 300};
    DrawConstant(bump, *maps, BumpMember::Bump, {10, 10}, env);
    MappedTriangle(Triangle({2, 2, 9, {}, env}, {30, 4, 9, {}, env}, {6, 30, 9, {}, env}), mapped.Context(),
                   maps->EnvironmentMap.data(), true);
    EXPECT_EQ(bump.Pixel(8, 8), EnvAt(300, 100));
    EXPECT_EQ(mapped.Pixel(8, 8), EnvAt(100, 300));
    EXPECT_EQ(bump.Depth(8, 8), 9 * 256);
}

TEST(BumpTriangle, HeightStepsMoveTheLookupAndOffMapPixelsTurnBlack) {
    const MapCoord tex{100, 50};
    const int t = 50 * 512 + 100;
    struct Case {
        int neighbour;  // bump texel raised over a flat 0: t - 1 gives gx = +height, t + 512 gives gy = -height
        uint8_t height;
        MapCoord env;   // (eu, ev)
        bool onMap;
        int column, row;
    };
    // The column is ev + gx and the row eu + gy, and both must lie in 0 to 511. With t - 1 raised
    // to 200, ev = 311 gives column 511, still on the map, and 312 gives 512, off it. With t + 512
    // raised, gy = -200 takes eu = 210 to row 10 and eu = 199 to -1.
    const Case cases[] = {
        {t - 1, 200, {20, 300}, true, 500, 20},  {t - 1, 200, {20, 311}, true, 511, 20},
        {t - 1, 200, {20, 312}, false, 0, 0},    {t - 1, 200, {20, 400}, false, 0, 0},
        {t + 1, 200, {20, 200}, true, 0, 20},    {t + 1, 200, {20, 150}, false, 0, 0},
        {t + 512, 200, {210, 40}, true, 40, 10}, {t + 512, 200, {199, 40}, false, 0, 0},
        {t - 512, 200, {312, 40}, false, 0, 0},
        // A negative coordinate is shifted as unsigned: far off the map, not column 0 after gx = +1.
        {t - 1, 1, {20, -1}, false, 0, 0},
    };
    for (BumpMember member : {BumpMember::Bump, BumpMember::BumpTexture}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.neighbour - t << " eu " << c.env.u << " ev " << c.env.v);
            auto maps = FlatMaps();
            std::fill(maps->BumpMap.begin(), maps->BumpMap.end(), 0);
            maps->BumpMap[c.neighbour] = c.height;
            Canvas canvas(32, 32, 0x12345678u);
            DrawConstant(canvas, *maps, member, tex, c.env);
            const uint32_t env = c.onMap ? EnvAt(c.column, c.row) : 0u;
            // Over the white texture mode 8 shows each byte e as (e * 255) >> 8.
            uint32_t darkened = 0;
            for (int s = 0; s < 32; s += 8) darkened |= ((((env >> s) & 0xFF) * 255) >> 8) << s;
            EXPECT_EQ(canvas.Pixel(8, 8), member == BumpMember::Bump ? env : darkened);
            EXPECT_EQ(canvas.Depth(8, 8), 9 * 256) << "a black pixel still hides what lies behind";
        }
    }
}

TEST(BumpTextureTriangle, TexelsDarkenEnvironmentBytes) {
    struct Case {
        uint32_t env, texel, pixel;
    };
    // Bytes are scaled one by one and the remainder dropped: in the second case 0xC8 * 0x64 =
    // 20000 and 20000 >> 8 = 0x4E, while 0x10 * 0x02 = 32 falls to 0.
    const Case cases[] = {
        {0xFFFF8001u, 0xFFFFFFFFu, 0xFEFE7F00u},  // white texture: (e * 255) >> 8
        {0x80C8FF10u, 0x40647F02u, 0x204E7E00u},
        {0xFFFFFFFFu, 0x00000000u, 0x00000000u},
    };
    for (const Case& c : cases) {
        auto maps = FlatMaps();
        std::fill(maps->EnvironmentMap.begin(), maps->EnvironmentMap.end(), c.env);
        std::fill(maps->TextureImage.begin(), maps->TextureImage.end(), c.texel);
        Canvas canvas(32, 32);
        DrawConstant(canvas, *maps, BumpMember::BumpTexture, {30, 40}, {200, 200});
        EXPECT_EQ(canvas.Pixel(8, 8), c.pixel) << std::hex << c.env << " " << c.texel;
    }
}

// The long edge from (10, 0) to (266, 256): mode 4 steps x by 256 per row,
// mode 8 by round(256 / (256 / 255)) = 255 and ends short of its vertex.
TEST(BumpTextureTriangle, EdgesEndShortOfTheirLowerVertex) {
    auto maps = FlatMaps();
    const MapCoord tex{0, 0}, env{255, 255};
    TriangleSetup t = Triangle({10, 0, 0, tex, env}, {10, 256, 0, tex, env}, {266, 256, 0, tex, env});
    Canvas exact(300, 260), scaled(300, 260);
    BumpTriangle(t, exact.Context(maps.get()));
    BumpTextureTriangle(t, scaled.Context(maps.get()));
    // On row 255 the long edge lies at 10 + 255 = 265 in mode 4 and at 10 + 255 * 255 / 256, just
    // over 264, in mode 8. The right end is exclusive, so the last pixels are 264 and 263.
    EXPECT_TRUE(exact.Drawn(264, 255));
    EXPECT_FALSE(exact.Drawn(265, 255));
    EXPECT_TRUE(scaled.Drawn(263, 255));
    EXPECT_FALSE(scaled.Drawn(264, 255));
    EXPECT_FALSE(exact.Drawn(10, 256));
}

TEST(BumpSpan, StepsRoundAndTheDepthStepDiffersByMember) {
    auto maps = FlatMaps();
    struct Case {
        const char* name;
        BumpEnd a, b;
        BumpMember member;
        int column;
        int32_t depth;
        int envColumn;
    };
    // Environment column = ev >> 8 with a flat relief; eu stays 0.
    const Case cases[] = {
        // 512 / 3 per pixel: truncated to 170 in mode 4, rounded to 171 in mode 8.
        {"depth step mode 4", {0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 512}, BumpMember::Bump, 2, 340, 0},
        {"depth step mode 8", {0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 512}, BumpMember::BumpTexture, 2, 342, 0},
        // 511 / 2 = 255.5 rounds to 256 (ties to even), reaching column 1.
        {"coordinate step rounds", {0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 511, 0}, BumpMember::Bump, 1, 0, 1},
        {"ends in either order", {2, 0, 0, 0, 511, 0}, {0, 0, 0, 0, 0, 0}, BumpMember::Bump, 1, 0, 1},
        // 256 per pixel: column 0 is three steps in.
        {"entering from column -3", {-3, 0, 0, 0, 0, 0}, {7, 0, 0, 0, 2560, 0}, BumpMember::Bump, 0, 0, 3},
        {"right end clipped", {30, 0, 0, 0, 0, 0}, {50, 0, 0, 0, 20 * 256, 0}, BumpMember::Bump, 39, 0, 9},
    };
    for (SpanPath path : RunnablePaths()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Canvas canvas(40, 1);
            BumpSpan(0, c.a, c.b, canvas.Context(maps.get()), c.member, path);
            EXPECT_EQ(canvas.Depth(c.column, 0), c.depth);
            // Mode 8 darkens the texel, so its case is judged by depth alone: two steps of 171
            // make 342.
            if (c.member == BumpMember::Bump) {
                EXPECT_EQ(canvas.Pixel(c.column, 0), EnvAt(c.envColumn, 0));
            }
            // The higher x is exclusive whichever end comes first, so that column must stay
            // untouched. A span clipped at the canvas width of 40 has no such column to look at.
            const int right = std::min(std::max(c.a.x, c.b.x), 40);
            if (right < 40) {
                EXPECT_FALSE(canvas.Drawn(right, 0));
            }
        }
    }
}

TEST(BumpSpan, VectorPathsMatchThePlainOne) {
    std::mt19937 rng(11);
    auto maps = std::make_unique<Maps>();
    for (uint32_t& t : maps->EnvironmentMap) t = rng();
    for (uint32_t& t : maps->TextureImage) t = rng();
    // Rough relief so that many lookups leave the map.
    for (uint8_t& h : maps->BumpMap) h = static_cast<uint8_t>(rng() % 64);
    // Columns reach past both sides of the 200-pixel canvas, and coordinates, in 1/256 texel, past
    // both sides of the 512-texel map.
    std::uniform_int_distribution<int> column(-60, 260), coord(-100 * 256, 600 * 256), depth(-3000, 3000);
    for (BumpMember member : {BumpMember::Bump, BumpMember::BumpTexture}) {
        for (int trial = 0; trial < 300; ++trial) {
            BumpEnd a{column(rng), coord(rng), coord(rng), coord(rng), coord(rng), depth(rng) * 256};
            BumpEnd b{column(rng), coord(rng), coord(rng), coord(rng), coord(rng), depth(rng) * 256};
            // The offset runs from -6 to +6, so both orders of the ends and spans of no width come
            // up too.
            if (trial % 2) b.x = a.x + static_cast<int>(rng() % 13) - 6;  // the short spans of fine meshes
            Canvas reference(200, 1);
            for (uint32_t& d : reference.depth) d = static_cast<uint32_t>(depth(rng) * 256);
            // Copied before the plain path draws, so that each path starts from the same random
            // depths.
            const Canvas start = reference;
            BumpSpan(0, a, b, reference.Context(maps.get()), member, SpanPath::Scalar);
            for (SpanPath path : RunnablePaths()) {
                Canvas v = start;
                BumpSpan(0, a, b, v.Context(maps.get()), member, path);
                ASSERT_TRUE(v.image == reference.image && v.depth == reference.depth) << trial;
            }
        }
    }
}

TEST(BumpTriangle, PictureDoesNotDependOnTheBands) {
    for (uint8_t mode : {4, 8}) ExpectPictureIndependentOfBands(mode);
}

}  // namespace
