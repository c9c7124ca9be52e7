// Faces, edges or vertices sorted once a frame into the horizontal bands
// they can reach, so that a band walks its own instead of the whole mesh.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "raster/raster.h"
#include "raster/modes.h"

class WorkerPool;

// The faces (edges, vertices: the mode's primitive) are cut into chunks,
// binned side by side, each into lists of its own: one pass over a chunk's
// items, and no two chunks writing the same list.
struct FaceBins {
    int bandRows = 0;
    int bands = 0;
    int viewHeight = 0;
    int chunks = 1;
    uint32_t chunkItems = 0;
    // Faces binned by their drawn rows may be cut by columns as well: tile
    // k * slices + j is band k's columns [j * sliceColumns, (j + 1) *
    // sliceColumns). Otherwise a tile is a band.
    int slices = 1;
    int sliceColumns = 0;
    int tiles = 0;
    // lists[c * tiles + k]: chunk c's items that reach tile k, in storage
    // order, so that depth ties and overdraw resolve as in a walk over the
    // whole mesh. Kept between frames, so that their memory lasts.
    std::vector<std::vector<uint32_t>> lists;
    // Each vertex's band, kept between frames.
    std::vector<int16_t> vertexBands;

    // Faces binned by the rows they draw (BinDrawnFaces) need each vertex's
    // rounded point and each view row's band. They keep the corner columns
    // of each list, [c * tiles + k], so that the view record needs no second
    // read of the corners; left > right: none.
    bool drawnRows = false;
    int viewWidth = 0;
    bool lastFirst = false;  // the rasterizers get the corners last first
    bool halves = true;      // DrawnRows
    std::vector<PackedPoint> points;
    std::vector<int16_t> rowBands;
    std::vector<int16_t> columnSlices;  // each view column's slice
    std::vector<int16_t> left, right;
};

// Tile k's items in storage order, as runs: visit(items, count) for each,
// after before(chunk) for the chunk that binned them.
template <class Visit, class Before>
void ForBandFaces(const FaceBins& bins, int tile, Visit&& visit, Before&& before) {
    for (int c = 0; c < bins.chunks; ++c) {
        before(c);
        const std::vector<uint32_t>& list = bins.lists[static_cast<size_t>(c) * bins.tiles + tile];
        if (!list.empty()) visit(list.data(), static_cast<uint32_t>(list.size()));
    }
}
template <class Visit>
void ForBandFaces(const FaceBins& bins, int tile, Visit&& visit) {
    ForBandFaces(bins, tile, visit, [](int) {});
}

// Bins by the vertices' rows as the rasterizers round them: a face goes to
// every band that one of its rows top .. bottom falls into. `screen` holds
// the view positions, centre added.
void BinFaces(const Mesh& mesh, const Vec3* screen, int bandRows, int viewHeight, FaceBins& bins, WorkerPool& pool);

// The same in steps, for a caller that runs them among its own: start,
// then every vertex's band, then every chunk binned (chunks may run in
// parallel). `items` counts the primitive's items (PrimitiveCount).
void StartBinning(FaceBins& bins, uint32_t items, uint32_t vertices, int bandRows, int viewHeight, int chunks);
// Per vertex, the band its row falls in: -1 above the view, `bands` below
// it, so that a face's range is the least and greatest of its corners'.
inline int16_t VertexBand(const FaceBins& bins, int row) {
    if (row < 0) return -1;
    if (row >= bins.viewHeight) return static_cast<int16_t>(bins.bands);
    return static_cast<int16_t>(row / bins.bandRows);
}
// Binning that starts while other threads still prepare the vertices:
// before reading a vertex it waits, item by item in order, for the vertex
// items up to the one that holds it. Without items every vertex is ready.
struct VertexGate {
    const std::atomic<bool>* done = nullptr;  // of each vertex item
    uint32_t itemVertices = 0;
    int items = 0;
    uint32_t ready = UINT32_MAX;  // the vertices below are prepared
    int next = 0;

    VertexGate() = default;
    VertexGate(const std::atomic<bool>* d, uint32_t perItem, int count)
        : done(d), itemVertices(perItem), items(count), ready(count > 0 && perItem > 0 ? 0 : UINT32_MAX) {}
    void Reach(uint32_t vertex) {
        if (vertex >= ready) Wait(vertex);
    }
    void Wait(uint32_t vertex);
};

// Faces go to every band between their corners' rows; edges likewise, but
// none with an end off the view, since no line walk draws one; vertices to
// the band of their own row.
void BinChunk(FaceBins& bins, const Mesh& mesh, int chunk, Primitive primitive, VertexGate& gate);
void BinChunk(FaceBins& bins, const Mesh& mesh, int chunk, Primitive primitive = Primitive::Triangles);

// Columns a face of these rows (bottom corner's less top's) can draw
// beside its corners' least and greatest: an edge's fixed-point step may
// be short by one unit of 1/256 pixel or finer, so an edge can pass its
// far corner by a pixel for every 256 rows, and the column it gives is
// rounded.
inline int ColumnSpare(int rows) { return 1 + rows / 256; }

// Binning of the faces by the rows they can draw in (DrawnRows), so that a
// face that draws nothing is in no list: started as StartBinning, then
// every vertex's point, then every chunk. With sliceColumns below the
// view's width the bands are cut into slices of that many columns, and a
// face goes to every slice its corners' columns reach, ColumnSpare beside.
void StartDrawnBinning(FaceBins& bins, uint32_t faces, uint32_t vertices, int bandRows, int viewWidth, int viewHeight,
                       int chunks, bool lastFirst, bool halves, int sliceColumns = 0);
void BinDrawnFaces(FaceBins& bins, const Mesh& mesh, int chunk, VertexGate& gate);
void BinDrawnFaces(FaceBins& bins, const Mesh& mesh, int chunk);
// The least and greatest corner column of tile k's faces; left > right
// when it has none.
void DrawnColumns(const FaceBins& bins, int tile, int& left, int& right);
