// Corners and maps for calling the textured rasterizers directly, and the
// band comparison of a projected torus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "maps/maps.h"
#include "raster/raster.h"
#include "tests/support/canvas.h"
#include "tests/support/render_fixture.h"

struct Corner {
    int16_t x, y, depth;
    MapCoord tex, env;
};

inline TriangleSetup Triangle(const Corner& a, const Corner& b, const Corner& c) {
    TriangleSetup t{};
    const Corner* in[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        t.v[i].point = PackPoint(in[i]->x, in[i]->y);
        t.v[i].depthWord = in[i]->depth;
        t.v[i].tex = in[i]->tex;
        t.v[i].env = in[i]->env;
    }
    return t;
}

// A map whose texel value names its own index, so a pixel shows where it was read.
inline std::vector<uint32_t> IndexMap() {
    std::vector<uint32_t> map(MapTexels);
    for (int i = 0; i < MapTexels; ++i) map[i] = 0xA5000000u | static_cast<uint32_t>(i);
    return map;
}

// Draws a zoomed-in torus (triangles far larger than a band, many with no
// vertex inside the band they cross) with the whole view as one band, with
// the workers' bands and with odd cuts, and expects the same picture.
inline void ExpectPictureIndependentOfBands(uint8_t mode) {
    SCOPED_TRACE(static_cast<int>(mode));
    RenderFixture f(320, 240);
    f.MakeTorus(12, 8);
    f.Project(40, 70, 10, 700.0f);
    f.DrawBands(mode, {f.WholeView()});
    const std::vector<uint32_t> image = f.image, depth = f.depth;
    size_t drawn = 0;
    for (uint32_t d : depth) drawn += d != ClearDepth;
    ASSERT_GT(drawn, image.size() / 2) << "the torus must fill most of the view";

    auto rows = [](std::vector<int> cuts) {
        std::vector<ScreenBand> bands;
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            bands.push_back({static_cast<uint16_t>(cuts[i]), static_cast<uint16_t>(cuts[i + 1]), 0, 320});
        return bands;
    };
    const std::vector<std::vector<ScreenBand>> cuts = {
        f.WorkerBands(mode),
        rows({0, 1, 2, 37, 38, 119, 120, 121, 239, 240}),
        rows({0, 13, 29, 61, 101, 163, 211, 240}),
        // Column cuts as well: quarters at odd places.
        {{0, 97, 0, 131}, {0, 97, 131, 320}, {97, 240, 0, 7}, {97, 240, 7, 320}},
    };
    for (size_t i = 0; i < cuts.size(); ++i) {
        SCOPED_TRACE(i);
        f.DrawBands(mode, cuts[i]);
        EXPECT_TRUE(f.image == image);
        EXPECT_TRUE(f.depth == depth);
    }
}
