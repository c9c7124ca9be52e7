// The row kernels of the integer families: flat, Gouraud, map-textured,
// bump-mapped, Gouraud-and-texture and double texture. int_kernels.inc
// holds them written once against a lane type; this header compiles that
// text for the plain and four-lane paths (narrow::) and again for the avx2
// target (wide::), as float_kernels.h does for the float families.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "raster/raster.h"
#include "raster/simd.h"

// A texel index keeps its low 18 bits, so that coordinates straying past a
// border wrap inside the 512 x 512 map.
constexpr int32_t MapIndexMask = 0x3FFFF;

// What each family's pixel rule reads. K values are interpolated across a
// span, all 32-bit and wrapping; Depth is the index of the one that the
// depth test compares.

struct FlatShade {  // the depth
    static constexpr int K = 1, Depth = 0;
    static constexpr bool Cheap = true;
    uint32_t colour;
};

struct GouraudShade {  // depth, blue, green, red, 24.8
    static constexpr int K = 4, Depth = 0;
    static constexpr bool Cheap = true;
};

struct MappedShade {  // depth, u, v, 24.8
    static constexpr int K = 3, Depth = 0;
    static constexpr bool Cheap = false;
    const uint32_t* map;
};

// Depth, texture u, v, environment u, v, 24.8. Textured: the environment
// texel times the texture's, byte by byte.
template <bool Textured>
struct BumpShade {
    static constexpr int K = 5, Depth = 0;
    static constexpr bool Cheap = false;
    const uint8_t* bump;
    const uint32_t* environment;
    const uint32_t* texture;
};

// Gouraud-and-texture values: colour blue, green, red (x 256), depth
// (x 128), texture u, v (x 256).
enum { GtBlue, GtGreen, GtRed, GtDepth, GtU, GtV, GtCount };
struct GouraudTextureShade {
    static constexpr int K = GtCount, Depth = GtDepth;
    static constexpr bool Cheap = false;
    const uint32_t* texture;
};

// Double-texture values: depth, texture u, v, environment u, v (all x 256).
enum { DtDepth, DtTexU, DtTexV, DtEnvU, DtEnvV, DtCount };
struct DoubleTextureShade {
    static constexpr int K = DtCount, Depth = DtDepth;
    static constexpr bool Cheap = false;
    const uint32_t* texture;
    const uint32_t* environment;
};

// The pixels of one row that a kernel may touch: columns up to limit (the
// band's end) belong to this call alone.
struct IntegerRow {
    uint32_t* image;
    int32_t* depth;
    int limit;
};

namespace narrow {
#include "raster/int_kernels.inc"
}  // namespace narrow

QV_AVX2_BEGIN
namespace wide {
#include "raster/int_kernels.inc"
}  // namespace wide
QV_AVX2_END

// The row kernel of each path as a value, for triangle walks that inline it.
struct PlainRows {
    template <class Shade>
    void operator()(const Shade& shade, const IntegerRow& row, int x, int end, const int32_t* value,
                    const int32_t* step) const {
        narrow::IntegerRowOf<Lanes1>(shade, row, x, end, value, step);
    }
};
struct Sse41Rows {
    template <class Shade>
    void operator()(const Shade& shade, const IntegerRow& row, int x, int end, const int32_t* value,
                    const int32_t* step) const {
        narrow::IntegerRowOf<Lanes4>(shade, row, x, end, value, step);
    }
};
QV_AVX2_BEGIN
struct Avx2Rows {
    template <class Shade>
    void operator()(const Shade& shade, const IntegerRow& row, int x, int end, const int32_t* value,
                    const int32_t* step) const {
        wide::IntegerRowOf<Lanes8>(shade, row, x, end, value, step);
    }
};
QV_AVX2_END

// Columns [x, end) of a row on a path; value holds the K values at x and
// step their per-pixel steps. Every path draws the same pixels.
template <class Shade>
inline void ShadeIntegerRow(SpanPath path, const Shade& shade, const IntegerRow& row, int x, int end,
                            const int32_t* value, const int32_t* step) {
    OnPath(
        path, [&] { PlainRows{}(shade, row, x, end, value, step); },
        [&] { Sse41Rows{}(shade, row, x, end, value, step); }, [&] { Avx2Rows{}(shade, row, x, end, value, step); });
}
