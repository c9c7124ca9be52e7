#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "raster/int_edges.h"
#include "raster/mapped_bump.h"
#include "tests/support/raster_canvas.h"

namespace {

uint32_t TexelAt(int u, int v) { return 0xA5000000u | static_cast<uint32_t>(((v * 512 + u) % MapTexels + MapTexels) % MapTexels); }

// Every step of the truncating families is the integer quotient, whether
// it comes from a product with a reciprocal (short divisors) or a division.
// Exact multiples are where a reciprocal rounded the wrong way would give
// one less.
TEST(TruncatedQuotients, EqualTheIntegerDivision) {
    std::mt19937 rng(3);
    for (int32_t n = 1; n < ReciprocalUpCount + 3; ++n) {
        std::vector<int32_t> numerators = {0, INT_MAX, INT_MIN, INT_MIN + 1};
        // Past the ends of the range the numerators wrap, still 32-bit.
        auto add = [&](int64_t a) { numerators.push_back(static_cast<int32_t>(static_cast<uint32_t>(a))); };
        for (int64_t k = -300; k <= 300; ++k)
            for (int64_t offset : {-1, 0, 1}) {
                add(k * n + offset);
                add(INT_MAX / n * n - k * n + offset);
                add(INT_MIN / n * n + k * n + offset);
            }
        for (int i = 0; i < 200; ++i) numerators.push_back(static_cast<int32_t>(rng()));
        for (size_t i = 0; i + 4 <= numerators.size(); i += 4) {
            alignas(16) int32_t q[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(q),
                            TruncatedQuotients(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&numerators[i])), n));
            for (int lane = 0; lane < 4; ++lane) {
                ASSERT_EQ(q[lane], numerators[i + lane] / n) << numerators[i + lane] << " / " << n;
                ASSERT_EQ(TruncatedQuotient(numerators[i + lane], n), numerators[i + lane] / n)
                    << numerators[i + lane] << " / " << n;
            }
        }
    }
}

TEST(MappedSpan, EndsClippingAndDepthRule) {
    const std::vector<uint32_t> map = IndexMap();
    struct Case {
        const char* name;
        MappedEnd a, b;
        int firstColumn, endColumn;  // columns expected written
        int checkColumn;             // and the texel expected there
        int u, v;
    };
    // Width 40 so that the 4- and 8-wide loops run as well as the tail.
    const Case cases[] = {
        {"width one shows the left texel", {5, 10 * 256, 20 * 256, 0}, {6, 300 * 256, 90 * 256, 0}, 5, 6, 5, 10, 20},
        {"ends in either order", {6, 300 * 256, 90 * 256, 0}, {5, 10 * 256, 20 * 256, 0}, 5, 6, 5, 10, 20},
        // du = 256 per pixel: column 0 is three steps in.
        {"entering from column -3", {-3, 0, 7 * 256, 0}, {27, 30 * 256, 7 * 256, 0}, 0, 27, 0, 3, 7},
        {"stops at the right border", {30, 0, 0, 0}, {60, 30 * 256, 0, 0}, 30, 40, 39, 9, 0},
        // u = -1 wraps to the last texel of the row above: index -1 is 262143.
        {"coordinates wrap inside the map", {0, -256, 0, 0}, {10, -256, 0, 0}, 0, 10, 0, -1, 0},
        {"equal columns draw nothing", {12, 0, 0, 0}, {12, 99 * 256, 0, 0}, 0, 0, -1, 0, 0},
        {"wholly left of the view", {-20, 0, 0, 0}, {0, 99 * 256, 0, 0}, 0, 0, -1, 0, 0},
    };
    for (SpanPath path : RunnablePaths()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Canvas canvas(40, 3);
            RasterContext ctx = canvas.Context();
            MappedSpan(1, c.a, c.b, map.data(), ctx, path);
            for (int x = 0; x < 40; ++x) {
                bool written = x >= c.firstColumn && x < c.endColumn;
                EXPECT_EQ(canvas.Drawn(x, 1), written) << x;
            }
            for (int x = 0; x < 40; ++x) {
                EXPECT_EQ(canvas.Pixel(x, 0), 0u);
                EXPECT_EQ(canvas.Pixel(x, 2), 0u);
            }
            if (c.checkColumn >= 0) {
                EXPECT_EQ(canvas.Pixel(c.checkColumn, 1), TexelAt(c.u, c.v));
            }
        }
    }
}

TEST(MappedSpan, DepthTestIsStrictAndRowsOutsideTheBandAreLeft) {
    const std::vector<uint32_t> map = IndexMap();
    for (SpanPath path : RunnablePaths()) {
        Canvas canvas(24, 4);
        // Depth 0 everywhere along the span; stored depths below, equal and above.
        for (int x = 0; x < 24; ++x) canvas.depth[24 + x] = static_cast<uint32_t>(x % 3 - 1);
        MappedSpan(1, {0, 0, 0, 0}, {24, 0, 0, 0}, map.data(), canvas.Context(), path);
        for (int x = 0; x < 24; ++x) EXPECT_EQ(canvas.Pixel(x, 1), x % 3 == 2 ? TexelAt(0, 0) : 0u) << x;
        // Band rows 2..3: row 1 is not this band's.
        Canvas other(24, 4);
        MappedSpan(1, {0, 0, 0, 0}, {24, 0, 0, 0}, map.data(), other.Context({2, 4, 0, 24}), path);
        for (uint32_t p : other.image) EXPECT_EQ(p, 0u);
    }
}

// The vector paths read the same texels and keep the same depths as the
// plain one, over random spans on a random depth buffer.
TEST(MappedSpan, VectorPathsMatchThePlainOne) {
    std::mt19937 rng(7);
    std::vector<uint32_t> map(MapTexels);
    for (uint32_t& t : map) t = rng();
    std::uniform_int_distribution<int> column(-60, 260), coord(-600 * 256, 1200 * 256), depth(-3000, 3000);
    for (int trial = 0; trial < 300; ++trial) {
        MappedEnd a{column(rng), coord(rng), coord(rng), depth(rng) * 256};
        MappedEnd b{column(rng), coord(rng), coord(rng), depth(rng) * 256};
        if (trial % 2) b.x = a.x + static_cast<int>(rng() % 13) - 6;  // the short spans of fine meshes
        Canvas reference(200, 1);
        for (uint32_t& d : reference.depth) d = static_cast<uint32_t>(depth(rng) * 256);
        Canvas vector = reference;
        MappedSpan(0, a, b, map.data(), reference.Context(), SpanPath::Scalar);
        for (SpanPath path : RunnablePaths()) {
            Canvas v = vector;
            MappedSpan(0, a, b, map.data(), v.Context(), path);
            ASSERT_TRUE(v.image == reference.image && v.depth == reference.depth) << trial;
        }
    }
}

TEST(MappedTriangle, MapTestAcceptsTheTextureBorder) {
    const std::vector<uint32_t> map = IndexMap();
    struct Case {
        int16_t u, v;
        bool drawn;
    };
    // 512 is where every object's texture coordinates end.
    const Case cases[] = {{512, 0, true}, {0, 512, true}, {511, 511, true}, {513, 0, false}, {0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        for (bool useEnv : {false, true}) {
            Canvas canvas(64, 64);
            const MapCoord inside{100, 100}, tested{c.u, c.v};
            // The coordinate under test goes where the mode reads; the other kind is harmless.
            TriangleSetup t = Triangle({2, 2, 0, useEnv ? inside : tested, useEnv ? tested : inside},
                                       {60, 10, 0, inside, inside}, {10, 60, 0, inside, inside});
            MappedTriangle(t, canvas.Context(), map.data(), useEnv);
            EXPECT_EQ(canvas.Depth(10, 10) == 0, c.drawn);
        }
    }
}

TEST(MappedTriangle, EqualCoordinatesGiveOneTexelAndRowsRunTopToBottomExclusive) {
    const std::vector<uint32_t> map = IndexMap();
    Canvas canvas(64, 64);
    const MapCoord env{300, 41};
    // Environment coordinates only: the texture ones are out of range on purpose.
    const MapCoord bad{-5, 900};
    MappedTriangle(Triangle({5, 50, 7, bad, env}, {60, 3, 7, bad, env}, {30, 20, 7, bad, env}), canvas.Context(),
                   map.data(), true);
    int rowsSeen[64] = {};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (canvas.Drawn(x, y)) {
                EXPECT_EQ(canvas.Pixel(x, y), TexelAt(300, 41));
                EXPECT_EQ(canvas.Depth(x, y), 7 * 256);
                rowsSeen[y] = 1;
            }
    // Rows 3 and 4 narrow to nothing; the bottom row 50 is never drawn.
    for (int y = 0; y < 64; ++y) EXPECT_EQ(rowsSeen[y], y >= 5 && y < 50 ? 1 : 0) << y;
}

TEST(MappedTriangle, EdgesAndCoordinatesStepByTruncatedSlopes) {
    const std::vector<uint32_t> map = IndexMap();
    Canvas canvas(64, 16);
    // Long edge 0 -> 40 over 3 rows: (40 * 256) / 3 = 3413 per row, so row 2 ends
    // at column (6826 >> 8) = 26; u runs 0 -> 30 with the same slope rule.
    MappedTriangle(Triangle({0, 0, 0, {0, 0}, {}}, {0, 3, 0, {0, 30}, {}}, {40, 3, 0, {30, 0}, {}}),
                   canvas.Context(), map.data(), false);
    EXPECT_TRUE(canvas.Drawn(25, 2));
    EXPECT_FALSE(canvas.Drawn(26, 2));
    // Row 2: long end u = 2 * 2560, v = 0; short end u = 0, v = 2 * 2560; over 26
    // columns du = 196, dv = -196: column 13 reads u = 2548 >> 8, v = 2572 >> 8.
    EXPECT_EQ(canvas.Pixel(13, 2), TexelAt(9, 10));
    EXPECT_FALSE(canvas.Drawn(0, 3)) << "the bottom row is not drawn";
}

// The two calls the frame driver makes for the background of mode 0.
TEST(MappedTriangle, BackgroundCallsCoverAllButRowAndColumnZero) {
    const std::vector<uint32_t> map = IndexMap();
    const int W = 96, H = 70;
    const int16_t w = W, h = H;
    Canvas canvas(W, H);
    RasterContext ctx = canvas.Context();
    // A face drawn first still wins over the background behind it.
    MappedTriangle(Triangle({20, 20, 5499, {7, 7}, {}}, {40, 20, 5499, {7, 7}, {}}, {20, 40, 5499, {7, 7}, {}}), ctx,
                   map.data(), false);
    MappedTriangle(Triangle({1, 1, 5500, {1, 1}, {}}, {w, 1, 5500, {1, 511}, {}}, {1, h, 5500, {511, 1}, {}}), ctx,
                   map.data(), false);
    MappedTriangle(Triangle({w, 1, 5500, {1, 511}, {}}, {w, h, 5500, {511, 511}, {}}, {1, h, 5500, {511, 1}, {}}),
                   ctx, map.data(), false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool covered = x >= 1 && y >= 1;
            ASSERT_EQ(canvas.Drawn(x, y), covered) << x << "," << y;
        }
    EXPECT_EQ(canvas.Pixel(25, 25), TexelAt(7, 7));
    EXPECT_EQ(canvas.Pixel(1, 1), TexelAt(1, 1));
    // u follows the rows and v the columns.
    const uint32_t low = canvas.Pixel(1, H - 1) & 0x3FFFF, right = canvas.Pixel(W - 1, 1) & 0x3FFFF;
    EXPECT_GT(low % 512, 480u);
    EXPECT_LT(low / 512, 10u);
    EXPECT_GT(right / 512, 480u);
    EXPECT_LT(right % 512, 10u);
}

TEST(MappedTriangle, PictureDoesNotDependOnTheBands) {
    for (uint8_t mode : {3, 5}) ExpectPictureIndependentOfBands(mode);
}

// Rows -10, -5 and H + 20: no vertex lies in either half, yet both halves draw their part.
TEST(MappedTriangle, TriangleWithNoVertexInTheBandIsDrawn) {
    for (uint8_t mode : {3, 4, 5, 8}) {
        SCOPED_TRACE(static_cast<int>(mode));
        RenderFixture f(64, 48);
        const Vec3 screen[3] = {{-20, -10, 3}, {90, -5, 3}, {30, 68, 3}};
        const Vec3 normals[3] = {{0.2f, 0.1f, -0.9f}, {0.3f, -0.2f, -0.9f}, {-0.1f, 0.2f, -0.9f}};
        f.MakeTriangle(screen, normals);
        f.DrawBands(mode, f.WorkerBands(mode));
        for (int y : {0, 23, 24, 47}) EXPECT_EQ(static_cast<int32_t>(f.depth[y * 64 + 30]), 3 * 256) << y;
    }
}

}  // namespace
