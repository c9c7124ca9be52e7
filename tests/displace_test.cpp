/*
 * Checks which texel DisplaceVertices reads and how far it then moves a vertex along its normal:
 * by the sum of the texel's three low bytes over a divisor, or not at all when the texel has the
 * transparent colour or the facing rule excludes it. The first test varies colour and facing for a
 * single vertex, the second reads six coordinates in one call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/displace.h"

namespace {

struct Case {
    const char* name;
    uint32_t texel;
    uint32_t transparent;
    bool facingOnly;
    // The sign bit decides and not a comparison with zero: -0.0f faces while +0.0f does not,
    // though the two compare equal.
    float rotatedZ;
    float expectedMove;  // along the normal, with divisor 5,800
};

// One vertex at the origin with normal +x, reading texel (3, 5).
TEST(Displace, AmountFollowsTexelColourAndFacing) {
    const Case cases[] = {
        {"white texel, white transparent", 0x00FFFFFF, 0x00FFFFFF, false, 1.0f, 0.0f},
        {"white texel, black transparent", 0x00FFFFFF, 0, false, 1.0f, 765.0f / 5800.0f},
        {"black texel, white transparent", 0, 0x00FFFFFF, false, 1.0f, 0.0f},
        {"channels summed, fourth byte ignored", 0xAB102030, 0x00FFFFFF, false, 1.0f, float(0x10 + 0x20 + 0x30) / 5800.0f},
        {"fourth byte does not make a colour differ", 0xFFFFFFFF, 0x00FFFFFF, false, 1.0f, 0.0f},
        {"facing only, normal away", 0x00FFFFFF, 0, true, 0.5f, 0.0f},
        {"facing only, +0 is away", 0x00FFFFFF, 0, true, 0.0f, 0.0f},
        {"facing only, -0 faces", 0x00FFFFFF, 0, true, -0.0f, 765.0f / 5800.0f},
        {"facing only, normal towards", 0x00FFFFFF, 0, true, -0.5f, 765.0f / 5800.0f},
    };
    for (const Case& c : cases) {
        // The filler shows a lookup in the wrong place: its channels add up to 18 + 52 + 86 = 156,
        // which would give 156/5800.
        std::vector<uint32_t> texture(512 * 512, 0x00123456);
        texture[5 * 512 + 3] = c.texel;
        Vec3 vertex = {0, 0, 0};
        const Vec3 normal = {1, 0, 0}, rotated = {0, 0, c.rotatedZ};
        const TexCoord tex = {3, 5};
        DisplaceVertices(&vertex, &normal, &rotated, &tex, 1, texture.data(), {5800, c.transparent, c.facingOnly});
        EXPECT_FLOAT_EQ(vertex.x, c.expectedMove) << c.name;
        EXPECT_EQ(vertex.y, 0.0f) << c.name;
    }
}

// Coordinates reach 512 at the edge of the mapping and anything after a
// drag: the lookup stays on the texture's last (or first) row and column.
TEST(Displace, LookupIsClampedToTheTexture) {
    std::vector<uint32_t> texture(512 * 512, 0);
    for (int i = 0; i < 512; ++i) {
        texture[511 * 512 + i] = 0x00000001;  // last row
        texture[i * 512 + 511] = 0x00000002;  // last column
        texture[i] = 0x00000004;              // first row
    }
    // The last row and column meet here, so the corner has its own value: (512, 512) reads 8 when
    // both coordinates are clamped.
    texture[511 * 512 + 511] = 0x00000008;
    const TexCoord coords[] = {{512, 512}, {100, 512}, {512, 100}, {100, -7}, {32767, 32767}, {-32768, 200}};
    const float expected[] = {8, 1, 2, 4, 8, 0};
    const size_t n = std::size(coords);
    std::vector<Vec3> vertices(n, {0, 0, 0}), normals(n, {0, 1, 0}), rotated(n, {0, 0, -1});
    DisplaceVertices(vertices.data(), normals.data(), rotated.data(), coords, n, texture.data(), {1, 0x00FFFFFF, false});
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(vertices[i].y, expected[i]) << "coordinate " << i;
}

}  // namespace
