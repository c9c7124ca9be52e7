// Small scenes for the per-pixel float modes: a view with its buffers, the
// default lights normalised as at start-up, and triangles given directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "maps/maps.h"
#include "mesh/vecmath.h"
#include "raster/modes.h"
#include "raster/phong_common.h"

// Scalar always; the vector kernels the processor can run.
inline std::vector<SpanPath> AvailableLevels() {
    std::vector<SpanPath> levels;
    for (SpanPath p : {SpanPath::Scalar, SpanPath::Sse41, SpanPath::Avx2})
        if (SpanPathAvailable(p)) levels.push_back(p);
    return levels;
}

inline const char* LevelName(SpanPath level) {
    return level == SpanPath::Scalar ? "scalar" : level == SpanPath::Sse41 ? "sse" : "avx2";
}

// The start-up normalisation: every direction times the 12-bit estimate.
inline void NormaliseDirections(Maps& maps) {
    for (PixelLight& l : maps.PixelLightTable) {
        float* d = l.direction;
        float k = FastRsqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
        for (int i = 0; i < 4; ++i) d[i] *= k;
    }
    for (LightSource& l : maps.LightTable) {
        float* d = l.direction;
        float k = FastRsqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i) d[i] *= k;
    }
}

struct Corner {
    int x, y;
    float z;
    Vec4 normal;
    int16_t u = 0, v = 0;
};

inline TriangleSetup MakeSetup(const Corner (&c)[3]) {
    TriangleSetup t{};
    for (int i = 0; i < 3; ++i) {
        t.v[i].point = PackPoint(static_cast<int16_t>(c[i].x), static_cast<int16_t>(c[i].y));
        t.v[i].floatDepth = c[i].z;
        t.v[i].normal = c[i].normal;
        t.v[i].tex = {c[i].u, c[i].v};
    }
    return t;
}

struct PhongScene {
    int width, height;
    Maps maps;
    std::vector<uint32_t> image, depth;

    explicit PhongScene(int w = 64, int h = 48) : width(w), height(h), image(w * h, 0), depth(w * h, FloatDepthClear) {
        NormaliseDirections(maps);
    }
    RasterContext Context() { return Context(WholeView()); }
    RasterContext Context(ScreenBand band) { return {image.data(), depth.data(), width, height, band, &maps}; }
    ScreenBand WholeView() const { return {0, static_cast<uint16_t>(height), 0, static_cast<uint16_t>(width)}; }
    uint32_t& Pixel(int x, int y) { return image[static_cast<size_t>(y) * width + x]; }
    float Depth(int x, int y) const {
        float z;
        std::memcpy(&z, &depth[static_cast<size_t>(y) * width + x], sizeof z);
        return z;
    }
    void FillDepth(float z) {
        uint32_t bits;
        std::memcpy(&bits, &z, sizeof bits);
        std::fill(depth.begin(), depth.end(), bits);
    }
};

inline int Channel(uint32_t pixel, int i) { return static_cast<int>((pixel >> (8 * i)) & 0xFF); }
