// The cast shadow of the spot-light mode: every face projected from the
// spot light onto the shadow plane and darkened into the view, each pixel
// at most once per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "raster/raster.h"

struct Mesh;

struct ShadowTarget {
    uint32_t* image;  // ViewImage
    uint8_t* mask;    // ShadowMask, one byte per pixel, cleared per frame
    int width, height;
    // The rows a call may darken: a worker's band. A pixel's shadow depends
    // on that pixel alone, so bands give the picture of the whole view.
    int rowBegin = 0, rowEnd = INT32_MAX;
};

// Subtracted bytewise with saturation: the colours lose 175, the fourth byte all.
constexpr uint32_t ShadowColour = 0xFFAFAFAF;

// Darkens the triangle with corners a, b, c (rows y0 .. y2 - 1, edges in
// 16.16); row 0 is never shadowed.
void ShadowTriangle(PackedPoint a, PackedPoint b, PackedPoint c, const ShadowTarget& target);

// Where the shadow of a centre-free view-space position falls, in view
// pixels (centre added, saturated to 16 bits).
PackedPoint ShadowPoint(Vec3 position, const float spotLight[4], const float plane[4], int32_t centreX,
                        int32_t centreY);

// The shadow points of every vertex, from the centre-free ScreenVertices.
std::vector<PackedPoint> ShadowPoints(const Mesh& mesh, const FrameVertices& frame, const float spotLight[4],
                                      const float plane[4], int32_t centreX, int32_t centreY);
// The shadow pass over every face in storage order, or over the given
// faces only, in the order given.
void ShadowPass(const Mesh& mesh, const std::vector<PackedPoint>& points, const ShadowTarget& target,
                const uint32_t* faces = nullptr, uint32_t count = 0);
