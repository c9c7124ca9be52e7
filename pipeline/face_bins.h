// Faces, edges or vertices sorted once a frame into the horizontal bands
// they can reach, so that a band walks its own instead of the whole mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "raster/modes.h"

class WorkerPool;

struct FaceBins {
    int bandRows = 0;
    int bands = 0;
    int viewHeight = 0;
    // Band k's faces (edges, vertices: the mode's primitive) are
    // faces[first[k] .. first[k + 1]), in storage order, so that depth ties
    // and overdraw resolve as in a walk over the whole mesh.
    std::vector<uint32_t> first;
    std::vector<uint32_t> faces;
    // Scratch kept between frames: each vertex's band, and per chunk of
    // items its count in each band.
    std::vector<int16_t> vertexBands;
    std::vector<uint32_t> counts;
    int chunks = 1;
    uint32_t chunkItems = 0;
};

// Bins by the vertices' rows as the rasterizers round them: a face goes to
// every band that one of its rows top .. bottom falls into. `screen` holds
// the view positions, centre added.
void BinFaces(const Mesh& mesh, const Vec3* screen, int bandRows, int viewHeight, FaceBins& bins, WorkerPool& pool);

// The same in steps, for a caller that runs them among its own: start,
// then every vertex's band, every chunk counted, the counts placed, every
// chunk filled. Chunks of one step may run in parallel. `items` counts the
// primitive's items (PrimitiveCount).
void StartBinning(FaceBins& bins, uint32_t items, uint32_t vertices, int bandRows, int viewHeight, int chunks);
// Per vertex, the band its row falls in: -1 above the view, `bands` below
// it, so that a face's range is the least and greatest of its corners'.
inline int16_t VertexBand(const FaceBins& bins, int row) {
    if (row < 0) return -1;
    if (row >= bins.viewHeight) return static_cast<int16_t>(bins.bands);
    return static_cast<int16_t>(row / bins.bandRows);
}
// Faces go to every band between their corners' rows; edges likewise, but
// none with an end off the view, since no line walk draws one; vertices to
// the band of their own row.
void CountBinChunk(FaceBins& bins, const Mesh& mesh, int chunk, Primitive primitive = Primitive::Triangles);
void PlaceBinChunks(FaceBins& bins);
void FillBinChunk(FaceBins& bins, const Mesh& mesh, int chunk, Primitive primitive = Primitive::Triangles);
