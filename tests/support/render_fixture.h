// A small scene for rasterizer tests: a torus with analytic normals,
// projected like a frame, and maps filled with distinct deterministic
// content (independent of the map builders).
#pragma once

#include <cstdint>
#include <vector>

#include "maps/maps.h"
#include "mesh/mesh.h"
#include "raster/dispatch.h"

struct RenderFixture {
    int width, height;
    Mesh mesh;
    FrameVertices frame;
    Maps maps;
    std::vector<uint32_t> image, depth;

    explicit RenderFixture(int width = 320, int height = 240);

    // A torus of rings x sides quads (two triangles each), radii 1 and 0.4,
    // positions in [-1, 1], planar texture coordinates 0..512.
    void MakeTorus(int rings, int sides);
    // One triangle given in view pixels and depth, with given normals.
    void MakeTriangle(const Vec3 screen[3], const Vec3 normals[3]);
    // Rotates and projects like the frame driver (orthographic, centred).
    void Project(int angleX, int angleY, int angleZ, float scale);
    // Clears the image to 0 and the depth to the mode's clear value.
    void Clear(uint8_t mode);
    FrameInputs Inputs(uint8_t mode);
    // Clears, then draws the frame band by band.
    void DrawBands(uint8_t mode, const std::vector<ScreenBand>& bands);
    std::vector<ScreenBand> WorkerBands(uint8_t mode) const;
    ScreenBand WholeView() const;
};
