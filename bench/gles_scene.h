// The same mesh, view and lighting drawn by Mesa's llvmpipe through EGL and
// OpenGL ES, without a display, for side-by-side timings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maps/maps.h"
#include "mesh/mesh.h"

enum class GlLighting { PerPixel, PerVertex };

struct GlScene {
    const Mesh* mesh = nullptr;
    const Maps* maps = nullptr;
    int width = 0, height = 0;  // the view
    float scale = 0;            // view pixels per object unit
    float centreX = 0, centreY = 0;
};

struct GlRenderer;

// Creates a surfaceless context on llvmpipe with `threads` rasteriser
// threads (0: Mesa's default) and uploads the mesh. Null on failure, with
// the reason in `error`.
GlRenderer* CreateGlRenderer(const GlScene& scene, GlLighting lighting, int threads, std::string& error);
void DestroyGlRenderer(GlRenderer* renderer);
std::string GlRendererName(const GlRenderer* renderer);

// Draws one frame at the given rotation angles (steps of 2 pi / 256) and
// waits until it is finished.
void DrawGlFrame(GlRenderer* renderer, int32_t angleX, int32_t angleY, int32_t angleZ);

// Reads the last frame back: blue, green, red as in the program's images,
// top row first.
std::vector<uint32_t> ReadGlFrame(GlRenderer* renderer);
