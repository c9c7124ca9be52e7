/*
 * Checks the random generator, the light tables and maps, the texture patterns and the bump
 * heights against fixed numbers or a plain recomputation. Tests that need tables make a fresh
 * Maps, so its default lights and start state are the input, run the functions on it and read the
 * tables, images or RandomState back. The expected numbers for seeded lights, the shadow plane and
 * random heights follow from the generator states listed for state 0, so a change to the generator
 * shows up in those tests as well. Light directions are normalised before the maps are built,
 * except where a test sets exact directions by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "maps/bump.h"
#include "maps/lights.h"
#include "maps/maps.h"
#include "maps/random.h"
#include "maps/texture.h"

namespace {

// Packs blue into the lowest byte, then green, red and the fourth byte. The fourth defaults to 0,
// as in the light map; environment texels need 255 there.
uint32_t Bgr(int blue, int green, int red, int fourth = 0) {
    return uint32_t(blue) | uint32_t(green) << 8 | uint32_t(red) << 16 | uint32_t(fourth) << 24;
}

int Byte(uint32_t texel, int k) { return (texel >> (8 * k)) & 0xFF; }

// Colours derived from the 12-bit estimates may differ by one level per channel between processors.
void ExpectNear(uint32_t actual, uint32_t expected, const char* what) {
    // The tolerance covers the three colour bytes only; byte 3 has to match exactly.
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(std::abs(Byte(actual, k) - Byte(expected, k)), k == 3 ? 0 : 1)
            << what << " byte " << k << ": " << std::hex << actual << " vs " << expected;
}

// Advances the generator once and returns the new state. The drawn value is dropped, since the
// cycle test follows states and not results.
uint16_t Step(uint16_t s) {
    RandomRange(s, 0, 1);
    return s;
}

// The start-up sequence for the light tables.
void BuildStartMaps(Maps& maps) {
    // Both light tables are normalised before the maps are built, because the builders read the
    // directions as they stand in the table.
    NormaliseLights(maps);
    NormalisePixelLights(maps);
    BuildEnvironmentMap(maps);
    BuildLightMap(maps);
}

// A zero direction makes the dot product with any finite normal 0, which fails the strict d > 0
// test, so the light drops out of the light map.
void ClearDirection(LightSource& light) { light.direction[0] = light.direction[1] = light.direction[2] = 0.0f; }

}  // namespace

// ---- Random numbers ----

TEST(Random, SequenceFromStateZero) {
    // The state advances first and the result is scaled from the new state: 800 * 0x1249 >> 16 =
    // 57, and 800 * 0x3492 >> 16 = 164.
    uint16_t state = 0;
    const uint16_t states[] = {0x1249, 0x3492, 0x58DB, 0x7D64};
    const int values[] = {57, 164, 277, 391};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RandomRange(state, 0, 800), values[i]) << i;
        EXPECT_EQ(state, states[i]) << i;
    }
}

// Walks the whole 16-bit state space, so the counts are exact and not sampled. The two fixed
// points are cycles of length one and belong to the ten.
TEST(Random, StepHasTwoFixedPointsAndTenCycles) {
    std::vector<int> fixed;
    for (int s = 0; s < 65536; ++s)
        if (Step(uint16_t(s)) == s) fixed.push_back(s);
    EXPECT_EQ(fixed, (std::vector<int>{0x5E0A, 0x829C}));

    std::vector<bool> seen(65536, false);
    int cycles = 0, longest = 0;
    for (int start = 0; start < 65536; ++start) {
        if (seen[start]) continue;
        int length = 0;
        uint16_t s = uint16_t(start);
        // Marks states until the walk meets a marked one. In a permutation that can only be the
        // start itself; if two states had the same successor, some walk would run into an earlier
        // path and end elsewhere, which the assertion below catches.
        while (!seen[s]) {
            seen[s] = true;
            s = Step(s);
            ++length;
        }
        ASSERT_EQ(s, start) << "the step must be a permutation";
        ++cycles;
        longest = std::max(longest, length);
    }
    EXPECT_EQ(cycles, 10);
    EXPECT_EQ(longest, 63331);

    // On a fixed point the state no longer moves, so each draw from the same range repeats the
    // first one: 800 * 0x829C >> 16 = 408.
    uint16_t state = 0x829C;
    int first = RandomRange(state, 0, 800);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomRange(state, 0, 800), first);
}

// Tries each of the 65536 states, so both ends must actually be reached. The minimum is inclusive
// and the maximum exclusive: {220, 255} gives 220 to 254, and {1, 2} can only give 1.
TEST(Random, EveryStateStaysInsideTheRange) {
    struct Range {
        int min, max;
    };
    for (Range range : {Range{-1000, 1000}, Range{0, 800}, Range{220, 255}, Range{0, 399}, Range{1, 2}}) {
        int low = 1 << 30, high = -(1 << 30);
        for (int s = 0; s < 65536; ++s) {
            uint16_t state = uint16_t(s);
            int v = RandomRange(state, range.min, range.max);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_EQ(low, range.min) << range.min << ".." << range.max;
        EXPECT_EQ(high, range.max - 1) << range.min << ".." << range.max;
    }
}

TEST(Random, ShadowPlaneNormalisedAtStartAndRedrawn) {
    Maps maps;
    NormaliseShadowPlane(maps);
    // The plane starts out proportional to (0.5, 0.5, 1), whose squared length is 0.25 + 0.25 + 1
    // = 1.5.
    float k = 1.0f / std::sqrt(1.5f);
    const float start[4] = {0.5f * k, 0.5f * k, k, 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(maps.ShadowPlane[i], start[i], 1e-3f) << i;

    // From seed 0 the draws are 142 and 410 of 2000, then 88 and 124 of 255.
    RandomiseShadow(maps, 0);
    // The position draws are shifted by -1000: 142 gives -858 and 410 gives -590.
    const float spot[4] = {-858.0f, -590.0f, -900.0f, 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(maps.SpotLightPosition[i], spot[i]) << i;
    // Only the first two components are redrawn. The third is carried over from the plane
    // normalised above, so the result depends on NormaliseShadowPlane having run first.
    float a = 88.0f / 255, b = 124.0f / 255, c = start[2];
    float n = 1.0f / std::sqrt(a * a + b * b + c * c);
    const float plane[4] = {a * n, b * n, c * n, 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(maps.ShadowPlane[i], plane[i], 1e-3f) << i;
    // 0x7D64 is the fourth state after 0, so the redraw takes exactly four steps.
    EXPECT_EQ(maps.RandomState, 0x7D64);
}

// ---- Lights ----

TEST(Lights, NormalisedToTheEstimatesAccuracy) {
    Maps maps;
    NormaliseLights(maps);
    NormalisePixelLights(maps);
    for (const LightSource& l : maps.LightTable) {
        const float* d = l.direction;
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0f, 1e-3f);
    }
    for (const PixelLight& l : maps.PixelLightTable) {
        const float* d = l.direction;
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0f, 1e-3f);
        EXPECT_EQ(d[3], 0.0f);
    }
    // Light 1 points equally along -x and -y, at half its -z.
    const float* d1 = maps.LightTable[1].direction;
    // Exact comparison works although the length is only an estimate: one common factor scales the
    // components, and doubling a float loses nothing.
    EXPECT_EQ(d1[0], d1[1]);
    EXPECT_EQ(d1[0] * 2, d1[2]);
}

TEST(Lights, LightColourLevels) {
    Maps maps;
    // A copy of light 0 with another selector, so that any difference from light 0 at d = 0.5
    // comes from the exponent alone.
    LightSource power64 = maps.LightTable[0];
    power64.exponentSelector = 255;
    // Exact halves in every channel: ties must go to even.
    LightSource ties = {{0, 0, -1}, {0, 0, 0, 0}, {1, 3, 5, 0}, {1, 3, 5, 0}, 5};
    struct Case {
        const LightSource* light;
        float d;
        uint32_t expected;
    };
    const Case cases[] = {
        {&maps.LightTable[0], 0.0f, Bgr(12, 59, 3)},  // ambient level C*B/(A+B+C)
        {&maps.LightTable[1], 0.0f, Bgr(1, 0, 1)},
        {&maps.LightTable[2], 0.0f, Bgr(16, 27, 55)},
        {&maps.LightTable[0], 1.0f, Bgr(255, 255, 5)},  // exactly the highlight
        {&maps.LightTable[1], 1.0f, Bgr(255, 255, 255)},
        {&maps.LightTable[2], 1.0f, Bgr(25, 255, 255)},
        {&maps.LightTable[0], 0.5f, Bgr(33, 81, 3)},  // d^8 = 1/256
        {&power64, 0.5f, Bgr(32, 81, 3)},             // d^64, next to nothing
        {&ties, 0.0f, Bgr(0, 2, 2)},                  // 0.5, 1.5, 2.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightColour(*c.light, c.d), c.expected) << "d " << c.d << " got " << std::hex << LightColour(*c.light, c.d);
}

TEST(Lights, LightMapMatchesThePerTexelFormula) {
    Maps maps;
    BuildStartMaps(maps);
    // The steps of 7 and 3 keep the test short. Being odd, they still reach each column position
    // within a group of four or eight texels.
    for (int r = 0; r < MapSize; r += 7) {
        for (int c = 0; c < MapSize; c += 3) {
            float x = float(c - 256) / 256, y = float(r - 256) / 256;
            // Texels are mapped to -1..1 around column and row 256. Beyond the unit circle x * x +
            // y * y - 1 turns positive, and the absolute value keeps the root real there, so the
            // corners get a defined normal as well.
            float z = -std::sqrt(std::fabs(x * x + y * y - 1));
            uint32_t expected = 0;
            for (const LightSource& l : maps.LightTable) {
                float d = l.direction[0] * x + l.direction[1] * y + l.direction[2] * z;
                // Both bounds are strict, and a NaN is skipped too because the condition is
                // written as a negation.
                if (!(d > 0 && d < 1)) continue;
                uint32_t colour = LightColour(l, d);
                // Lights are combined by the larger value per channel, not by adding, so one texel
                // can take its blue from one light and its red from another.
                for (int k = 0; k < 3; ++k)
                    if (Byte(colour, k) > Byte(expected, k))
                        expected = (expected & ~(0xFFu << 8 * k)) | (colour & (0xFFu << 8 * k));
            }
            ASSERT_EQ(maps.LightMap[r * MapSize + c], expected) << "row " << r << " column " << c;
        }
    }
    for (uint32_t texel : maps.LightMap) ASSERT_EQ(texel >> 24, 0u);
}

TEST(Lights, LightMapBoundsAreStrict) {
    // One exactly head-on light: d is 1 at the centre and 0 on the unit circle.
    Maps maps;
    // The direction is set by hand and not normalised. The estimate is only good to about 1e-3 and
    // could move d off exactly 1, which is the bound being tested.
    maps.LightTable[0].direction[0] = maps.LightTable[0].direction[1] = 0.0f;
    maps.LightTable[0].direction[2] = -1.0f;
    ClearDirection(maps.LightTable[1]);
    ClearDirection(maps.LightTable[2]);
    BuildLightMap(maps);
    EXPECT_EQ(maps.LightMap[256 * MapSize + 256], 0u) << "d = 1";
    EXPECT_EQ(maps.LightMap[0 * MapSize + 256], 0u) << "d = 0";
    EXPECT_EQ(maps.LightMap[256 * MapSize + 0], 0u) << "d = 0";
    // One column to the right x = 1/256, so d = sqrt(1 - 1/65536), just under 1, and the colour
    // already rounds to the full highlight.
    EXPECT_EQ(maps.LightMap[256 * MapSize + 257], Bgr(255, 255, 5)) << "d just below 1";
}

TEST(Lights, ZeroLengthLightsContributeNothing) {
    Maps maps;
    for (LightSource& l : maps.LightTable) ClearDirection(l);
    // Normalising a zero vector must leave zeros; dividing by its length would put NaN into the
    // table and from there into the maps.
    BuildStartMaps(maps);
    for (const LightSource& l : maps.LightTable)
        for (float d : l.direction) EXPECT_EQ(d, 0.0f);
    EXPECT_TRUE(std::all_of(maps.LightMap.begin(), maps.LightMap.end(), [](uint32_t t) { return t == 0; }));
    // Unlit environment texels are not plain zero: the fourth byte is 255 even where no light
    // contributes.
    EXPECT_TRUE(std::all_of(maps.EnvironmentMap.begin(), maps.EnvironmentMap.end(),
                            [](uint32_t t) { return t == 0xFF000000u; }));
}

TEST(Lights, EnvironmentMapDefaults) {
    Maps maps;
    BuildStartMaps(maps);
    const std::vector<uint32_t>& env = maps.EnvironmentMap;
    // Light 0's ambient level with the faint edge of light 1's spot.
    ExpectNear(env[0], Bgr(12, 59, 3, 255), "corner");
    // Light 0's spot is full at the centre; red comes from light 2's nearer spot.
    EXPECT_EQ(Byte(env[256 * MapSize + 256], 0), 255);
    EXPECT_EQ(Byte(env[256 * MapSize + 256], 1), 255);
    // The lower limits 12, 59 and 3 are light 0's colour at d = 0. Its square covers the whole
    // map, and taking the maximum can only raise a channel.
    for (uint32_t texel : env) {
        ASSERT_EQ(texel >> 24, 255u);
        ASSERT_TRUE(Byte(texel, 0) >= 12 && Byte(texel, 1) >= 59 && Byte(texel, 2) >= 3) << std::hex << texel;
    }
}

TEST(Lights, EnvironmentSpotEdges) {
    // A single spot centred at column 320, row 256.
    Maps maps;
    float* d = maps.LightTable[0].direction;
    // Unnormalised on purpose: 256 + 0.25 * 256 = 320 gives the spot's column exactly.
    d[0] = 0.25f, d[1] = 0.0f, d[2] = -1.0f;
    ClearDirection(maps.LightTable[1]);
    ClearDirection(maps.LightTable[2]);
    BuildEnvironmentMap(maps);
    const uint32_t ambient = Bgr(12, 59, 3, 255), full = Bgr(255, 255, 5, 255), none = Bgr(0, 0, 0, 255);
    struct Case {
        int column, row;
        uint32_t expected;
        const char* what;
    };
    // The square reaches 256 texels from the centre, so column 64 is its first and 63 lies
    // outside. Inside it, texels farther than 256 from the centre, such as the corner (64, 0),
    // stay at the ambient level and do not fall below it.
    const Case cases[] = {
        {320, 256, full, "centre"},
        {320, 268, full, "radius 12, still full"},
        {64, 256, ambient, "distance exactly 256 gives t = 0"},
        {63, 256, none, "left of the square"},
        {320, 0, ambient, "top edge of the square, distance 256"},
        {64, 0, ambient, "corner of the square"},
        {511, 511, ambient, "inside the square, far from the spot"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maps.EnvironmentMap[c.row * MapSize + c.column], c.expected)
            << c.what << ": " << std::hex << maps.EnvironmentMap[c.row * MapSize + c.column];
    EXPECT_NE(maps.EnvironmentMap[269 * MapSize + 320], full) << "radius 13 has begun to fade";
}

TEST(Lights, RandomiseLightsDrawsOrderedRanges) {
    // Seed 0x5E0A is a fixed point of the generator, so all draws for the table come from one
    // state; the ordering ambient < diffuse < highlight has to hold even then.
    for (uint16_t seed : {uint16_t(0), uint16_t(0x5E0A), uint16_t(0xFFFF), uint16_t(12345), uint16_t(40000)}) {
        Maps maps;
        RandomiseLights(maps, seed);
        for (const LightSource& l : maps.LightTable) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(l.highlight[k], 220);
                EXPECT_LE(l.highlight[k], 254);
                EXPECT_GE(l.diffuse[k], 100);
                EXPECT_LT(l.diffuse[k], l.highlight[k]);
                EXPECT_GE(l.ambient[k], 1);
                EXPECT_LT(l.ambient[k], l.diffuse[k]);
            }
            EXPECT_GE(l.direction[0], -1.0f);
            EXPECT_LT(l.direction[0], 1.0f);
            EXPECT_LE(l.direction[2], 0.0f);
            EXPECT_GT(l.direction[2], -2.0f);
            EXPECT_EQ(l.exponentSelector, 5);
        }
        EXPECT_EQ(maps.PixelLightTable[1].diffuse[0], 32.0f) << "pixel lights are not redrawn";
    }
    // From seed 0: x, y, z, then the four highlight words.
    Maps maps;
    RandomiseLights(maps, 0);
    const LightSource& l = maps.LightTable[0];
    // The first two draws lie in 0..799 and are centred on 400. The third is 1000 * 0x58DB >> 16 =
    // 347, divided by -500, which keeps z between -1.998 and 0.
    EXPECT_FLOAT_EQ(l.direction[0], (57 - 400) / 400.0f);
    EXPECT_FLOAT_EQ(l.direction[1], (164 - 400) / 400.0f);
    EXPECT_FLOAT_EQ(l.direction[2], -347 / 500.0f);
    // Fourth draw: 220 + (35 * 0x7D64 >> 16) = 220 + 17.
    EXPECT_EQ(l.highlight[0], 237);
}

TEST(Lights, SameSeedGivesSameTableAndMaps) {
    Maps a, b;
    for (Maps* m : {&a, &b}) {
        RandomiseLights(*m, 4242);
        NormaliseLights(*m);
        BuildLightMap(*m);
        BuildEnvironmentMap(*m);
    }
    for (int l = 0; l < 3; ++l) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.LightTable[l].direction[k], b.LightTable[l].direction[k]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(a.LightTable[l].diffuse[k], b.LightTable[l].diffuse[k]);
            EXPECT_EQ(a.LightTable[l].ambient[k], b.LightTable[l].ambient[k]);
            EXPECT_EQ(a.LightTable[l].highlight[k], b.LightTable[l].highlight[k]);
        }
    }
    EXPECT_TRUE(a.LightMap == b.LightMap);
    EXPECT_TRUE(a.EnvironmentMap == b.EnvironmentMap);
    // Guards against both maps agreeing merely because the seed had no effect.
    Maps defaults;
    BuildStartMaps(defaults);
    EXPECT_FALSE(a.EnvironmentMap == defaults.EnvironmentMap);
}

// ---- Texture patterns ----

TEST(Texture, PatternTexels) {
    Maps maps;
    struct Case {
        void (*fill)(Maps&);
        int row, column;
        uint32_t expected;
    };
    // White has 255 in the fourth byte, but the red of the stripes has 0.
    const uint32_t white = 0xFFFFFFFFu, red = Bgr(0, 0, 255, 0);
    // Stripes are 16 texels wide, white first, so 15 and 16 straddle an edge and 511 = 15 * 32 +
    // 31 is red. The xor pattern keeps the low eight bits: 1 ^ 511 = 510 becomes 254, and 256 ^ 0
    // becomes 0.
    const Case cases[] = {
        {FillStripes, 0, 0, white},    {FillStripes, 0, 15, white},   {FillStripes, 0, 16, red},
        {FillStripes, 300, 31, red},   {FillStripes, 511, 32, white}, {FillStripes, 7, 511, red},
        {FillXorPattern, 3, 5, Bgr(6, 6, 6)}, {FillXorPattern, 256, 0, 0},
        {FillXorPattern, 1, 511, Bgr(254, 254, 254)}, {FillXorPattern, 511, 511, 0},
        {FillWhite, 0, 0, white},      {FillWhite, 511, 300, white},
    };
    for (const Case& c : cases) {
        // The filler is neither white, red nor a grey, so a leftover one marks a texel the pattern
        // skipped.
        std::fill(maps.TextureImage.begin(), maps.TextureImage.end(), 0x12345678u);
        c.fill(maps);
        EXPECT_EQ(maps.TextureImage[c.row * MapSize + c.column], c.expected) << c.row << ", " << c.column;
        EXPECT_EQ(std::count(maps.TextureImage.begin(), maps.TextureImage.end(), 0x12345678u), 0)
            << "every texel is overwritten";
    }
}

// ---- Bump map ----

TEST(Bump, TextureSourceStartsFromBrightness) {
    Maps maps;
    FillXorPattern(maps);
    FillBumpHeights(maps, BumpSource::Texture);
    for (int r = 0; r < MapSize; r += 5)
        for (int c = 0; c < MapSize; ++c) ASSERT_EQ(maps.BumpMap[r * MapSize + c], (r ^ c) & 0xFF) << r << ", " << c;

    FillStripes(maps);
    FillBumpHeights(maps, BumpSource::Texture);
    EXPECT_EQ(maps.BumpMap[5 * MapSize + 3], 255);
    // Red alone averages to 255 / 3 = 85.
    EXPECT_EQ(maps.BumpMap[5 * MapSize + 20], 85);

    // A mixed texel: the three channels are averaged, rounding down.
    maps.TextureImage[7] = Bgr(1, 2, 2, 200);
    // (1 + 2 + 2) / 3 gives 1; the 200 in the fourth byte must not count.
    FillBumpHeights(maps, BumpSource::Texture);
    EXPECT_EQ(maps.BumpMap[7], 1);

    // A flat map at the top value must stay flat through the full build, with no loss from
    // rounding and no overflow in the sums.
    FillWhite(maps);
    BuildBumpMap(maps, BumpSource::Texture);
    EXPECT_TRUE(std::all_of(maps.BumpMap.begin(), maps.BumpMap.end(), [](uint8_t h) { return h == 255; }));
}

TEST(Bump, SmoothingIsInPlaceAndLopsided) {
    std::vector<uint8_t> h(MapTexels, 0);
    const int p = 100 * MapSize + 100;
    h[p] = 255;
    SmoothBumpHeights(h.data());
    // Each texel becomes the truncated mean of its left, right, upper and lower neighbours, in
    // index order, so left and upper ones are already new. The upper middle gets 255 / 4 = 63, the
    // centre (63 + 63) / 4 = 31, and the one to its right (31 + 15) / 4 = 11. A separate output
    // buffer would give a symmetric result and fail here.
    const int expected[3][3] = {{0, 63, 15}, {63, 31, 11}, {15, 11, 5}};
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            EXPECT_EQ(h[p + dr * MapSize + dc], expected[dr + 1][dc + 1]) << dr << ", " << dc;
}

TEST(Bump, SmoothingWrapsThroughTheLinearIndex) {
    // 255 at the end of row 0: its right neighbour starts row 1, its upper one ends row 511.
    std::vector<uint8_t> h(MapTexels, 0);
    h[511] = 255;
    SmoothBumpHeights(h.data());
    // Neighbours are index - 1, + 1, - 512 and + 512 modulo the map size. So 512 takes 15 / 4 = 3
    // from 511 on its left, and 262143 takes (15 + 15) / 4 = 7 from 262142 and, below it, 511.
    const std::map<int, int> expected = {{510, 63},  {511, 15},  {512, 3},  {1022, 15},     {1023, 7},    {1024, 2},
                                         {1534, 3},  {1535, 2},  {1536, 1}, {262142, 15}, {262143, 7}};
    for (int i = 0; i < MapTexels; ++i) {
        auto it = expected.find(i);
        ASSERT_EQ(h[i], it == expected.end() ? 0 : it->second) << "index " << i;
    }
}

TEST(Bump, RandomBuildsContinueTheSequence) {
    Maps maps;
    // The heights below depend on this start state.
    maps.RandomState = 0;
    FillBumpHeights(maps, BumpSource::Random);
    EXPECT_EQ(maps.BumpMap[0], 18);  // 255 * 0x1249 >> 16
    EXPECT_EQ(maps.BumpMap[1], 52);  // 255 * 0x3492 >> 16
    // The upper limit 255 is exclusive, so 254 is the highest random height.
    EXPECT_EQ(*std::max_element(maps.BumpMap.begin(), maps.BumpMap.end()), 254);

    // Neither build resets RandomState, so the second continues where the first stopped and must
    // differ.
    BuildBumpMap(maps, BumpSource::Random);
    std::vector<uint8_t> first = maps.BumpMap;
    BuildBumpMap(maps, BumpSource::Random);
    EXPECT_NE(first, maps.BumpMap);
}
