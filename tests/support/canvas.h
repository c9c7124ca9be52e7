// A small view for calling one rasterizer directly, with the questions
// tests ask of the result.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "maps/maps.h"
#include "raster/modes.h"
#include "raster/raster.h"
#include "raster/simd.h"

constexpr uint32_t ClearDepth = IntegerDepthClear;

using PixelSet = std::set<std::pair<int, int>>;

struct Canvas {
    int width, height;
    uint32_t background, depthClear;
    std::vector<uint32_t> image, depth;

    Canvas(int w, int h, uint32_t background = 0, uint32_t depthClear = ClearDepth)
        : width(w), height(h), background(background), depthClear(depthClear), image(w * h, background),
          depth(w * h, depthClear) {}

    ScreenBand Whole() const { return {0, static_cast<uint16_t>(height), 0, static_cast<uint16_t>(width)}; }
    RasterContext Context(const Maps* maps = nullptr) { return Context(Whole(), maps); }
    RasterContext Context(ScreenBand band, const Maps* maps = nullptr) {
        return {image.data(), depth.data(), width, height, band, maps};
    }

    uint32_t Pixel(int x, int y) const { return image[y * width + x]; }
    int32_t Depth(int x, int y) const { return static_cast<int32_t>(depth[y * width + x]); }
    float FloatDepth(int x, int y) const {
        float f;
        std::memcpy(&f, &depth[y * width + x], 4);
        return f;
    }
    // A depth was stored, which a test that fails writes no pixel for.
    bool Drawn(int x, int y) const { return depth[y * width + x] != depthClear; }
    bool Written(int x, int y) const { return Pixel(x, y) != background; }
    PixelSet Written() const {
        PixelSet s;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Written(x, y)) s.insert({x, y});
        return s;
    }
    // Columns [first, end) of a row that hold a pixel; -1, -1 if none.
    std::pair<int, int> Covered(int y) const {
        int first = -1, end = -1;
        for (int x = 0; x < width; ++x)
            if (Written(x, y)) {
                if (first < 0) first = x;
                end = x + 1;
            }
        return {first, end};
    }
};

inline uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Every span path this processor runs, the plain one first.
inline std::vector<SpanPath> RunnablePaths() {
    std::vector<SpanPath> paths;
    for (SpanPath p : {SpanPath::Scalar, SpanPath::Sse41, SpanPath::Avx2})
        if (SpanPathAvailable(p)) paths.push_back(p);
    return paths;
}
