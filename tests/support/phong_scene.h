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
#include "tests/support/canvas.h"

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

// The float modes' view, cleared as they clear it, with maps of its own.
struct PhongScene : Canvas {
    Maps maps;

    explicit PhongScene(int w = 64, int h = 48) : Canvas(w, h, 0, FloatDepthClear) { NormaliseDirections(maps); }
    RasterContext Context() { return Canvas::Context(&maps); }
    RasterContext Context(ScreenBand band) { return Canvas::Context(band, &maps); }
    float Depth(int x, int y) const { return FloatDepth(x, y); }
    void FillDepth(float z) { std::fill(depth.begin(), depth.end(), FloatBits(z)); }
};

inline int Channel(uint32_t pixel, int i) { return static_cast<int>((pixel >> (8 * i)) & 0xFF); }
