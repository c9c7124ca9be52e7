// Faces sorted once a frame into the horizontal bands they can reach, so
// that a band walks its own faces instead of the whole mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"

class WorkerPool;

struct FaceBins {
    int bandRows = 0;
    int bands = 0;
    // Band k's faces are faces[first[k] .. first[k + 1]), in storage order,
    // so that depth ties resolve as in a walk over the whole mesh.
    std::vector<uint32_t> first;
    std::vector<uint32_t> faces;
    // Scratch kept between frames.
    std::vector<int16_t> vertexBands;
    std::vector<uint32_t> counts;
};

// Bins by the vertices' rows as the rasterizers round them: a face goes to
// every band that one of its rows top .. bottom falls into. `screen` holds
// the view positions, centre added.
void BinFaces(const Mesh& mesh, const Vec3* screen, int bandRows, int viewHeight, FaceBins& bins, WorkerPool& pool);
