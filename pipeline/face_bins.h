// Faces sorted once a frame into the horizontal bands they can reach, so
// that a band walks its own faces instead of the whole mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"

class WorkerPool;

// The faces are cut into chunks, binned side by side. Each chunk keeps its
// faces in a region of its own, band after band, so that chunks filling at
// once never write to the same cache line.
struct FaceBins {
    int bandRows = 0;
    int bands = 0;
    int viewHeight = 0;
    int chunks = 1;
    uint32_t chunkFaces = 0;
    // Rows of the two tables below: one a chunk, `stride` entries long.
    int stride = 0;
    // Chunk c's faces of band k are faces[start[c * stride + k] ..
    // end[c * stride + k]), in storage order; the counts while counting.
    std::vector<uint32_t> start, end;
    std::vector<uint32_t> faces;
    std::vector<uint32_t> bandTotals;  // faces of each band, all chunks
    // Each vertex's band, kept between frames.
    std::vector<int16_t> vertexBands;
};

// Band k's faces in storage order, as runs: visit(faces, count) for each.
template <class Visit>
void ForBandFaces(const FaceBins& bins, int band, Visit&& visit) {
    for (int c = 0; c < bins.chunks; ++c) {
        const size_t at = static_cast<size_t>(c) * bins.stride + band;
        if (bins.end[at] > bins.start[at]) visit(bins.faces.data() + bins.start[at], bins.end[at] - bins.start[at]);
    }
}

// Bins by the vertices' rows as the rasterizers round them: a face goes to
// every band that one of its rows top .. bottom falls into. `screen` holds
// the view positions, centre added.
void BinFaces(const Mesh& mesh, const Vec3* screen, int bandRows, int viewHeight, FaceBins& bins, WorkerPool& pool);

// The same in steps, for a caller that runs them among its own: start,
// then every vertex's band, every chunk counted, the counts placed, every
// chunk filled. Chunks of one step may run in parallel.
void StartBinning(FaceBins& bins, uint32_t faces, uint32_t vertices, int bandRows, int viewHeight, int chunks);
// Per vertex, the band its row falls in: -1 above the view, `bands` below
// it, so that a face's range is the least and greatest of its corners'.
inline int16_t VertexBand(const FaceBins& bins, int row) {
    if (row < 0) return -1;
    if (row >= bins.viewHeight) return static_cast<int16_t>(bins.bands);
    return static_cast<int16_t>(row / bins.bandRows);
}
void CountBinChunk(FaceBins& bins, const Mesh& mesh, int chunk);
void PlaceBinChunks(FaceBins& bins);
void FillBinChunk(FaceBins& bins, const Mesh& mesh, int chunk);
