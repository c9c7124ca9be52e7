/*
 * Sorts a mesh's faces, edges or vertices into lists, one per chunk and tile, that the draw later
 * walks in storage order. A start call sizes the shared FaceBins, then the vertices' bands or
 * points are filled in, then the chunks are binned. Chunks may run side by side because each
 * writes its own stretch of the lists; a VertexGate lets them begin while vertices are still being
 * prepared. Binning by vertex bands takes the rows between the corners, while binning by drawn
 * rows asks DrawnRows and can cut by columns too.
 */
#include "pipeline/face_bins.h"

#include <algorithm>

#include "pipeline/scheduler.h"
#include "platform/workers.h"
#include "raster/dispatch.h"
#include "raster/triangle_walk.h"

namespace {

// Below this many faces one thread bins faster than waking the others.
constexpr uint32_t ParallelFaces = 16384;
// DrawnRows' limit, past which a face's columns are not followed.
constexpr int FarColumn = 16383;

struct BandRange {
    int first, last;  // last < first: no band
};

// Bands run from -1 (above the view) to `bands` (below it), so a face is dropped when its corners
// are all above or all below. Corners in bands -1, 2 and 7 of 7 give 0 .. 6.
inline BandRange FaceBands(const Face& f, const int16_t* band, int bands) {
    const int a = band[f.a], b = band[f.b], c = band[f.c];
    const int top = std::min({a, b, c}), bottom = std::max({a, b, c});
    if (bottom < 0 || top >= bands) return {1, 0};
    return {std::max(top, 0), std::min(bottom, bands - 1)};
}

inline BandRange EdgeBands(Edge e, const int16_t* band, int bands) {
    const int a = band[EdgeFirst(e)], b = band[EdgeSecond(e)];
    if (a < 0 || b < 0 || a >= bands || b >= bands) return {1, 0};
    return {std::min(a, b), std::max(a, b)};
}

inline BandRange VertexBands(int band, int bands) {
    if (band < 0 || band >= bands) return {1, 0};
    return {band, band};
}

// Calls visit(item, band) for every band of every item of the chunk, items
// in storage order.
template <typename Visit>
void ForChunkBands(const FaceBins& bins, const Mesh& mesh, int chunk, Primitive primitive, VertexGate& gate,
                   Visit&& visit) {
    // Rounding chunkItems up can leave the last chunks short or empty: 5 items in 4 chunks make 2
    // a chunk, and chunk 3 would run from 6 to 5, so its loop does nothing.
    const uint32_t begin = chunk * bins.chunkItems;
    const uint32_t end = std::min<uint32_t>(PrimitiveCount(mesh, primitive), (chunk + 1) * bins.chunkItems);
    const int16_t* band = bins.vertexBands.data();
    auto each = [&](auto range) {
        for (uint32_t i = begin; i < end; ++i) {
            const BandRange r = range(i);
            for (int k = r.first; k <= r.last; ++k) visit(i, k);
        }
    };
    switch (primitive) {
        case Primitive::Triangles:
            each([&](uint32_t f) {
                const Face& face = mesh.FaceArray[f];
                // The gate opens in vertex order, so waiting for the greatest index covers the
                // other two corners.
                gate.Reach(std::max({face.a, face.b, face.c}));
                return FaceBands(face, band, bins.bands);
            });
            break;
        case Primitive::Edges:
            each([&](uint32_t e) {
                gate.Reach(std::max(EdgeFirst(mesh.EdgeList[e]), EdgeSecond(mesh.EdgeList[e])));
                return EdgeBands(mesh.EdgeList[e], band, bins.bands);
            });
            break;
        case Primitive::Vertices:
            each([&](uint32_t v) {
                gate.Reach(v);
                return VertexBands(band[v], bins.bands);
            });
            break;
    }
}

}  // namespace

// The vertex bands still hold old or unset values afterwards and must be written before a chunk
// reads them. A view of 200 rows in bands of 32 gives 7 bands, the last of 8 rows.
void StartBinning(FaceBins& bins, uint32_t items, uint32_t vertices, int bandRows, int viewHeight, int chunks) {
    bins.drawnRows = false;
    bins.bandRows = bandRows;
    bins.viewHeight = viewHeight;
    bins.bands = (viewHeight + bandRows - 1) / bandRows;
    bins.slices = 1;
    bins.sliceColumns = 0;
    bins.tiles = bins.bands;
    bins.vertexBands.resize(vertices);
    bins.chunks = std::max(1, chunks);
    bins.chunkItems = (items + bins.chunks - 1) / bins.chunks;
    const size_t lists = static_cast<size_t>(bins.chunks) * bins.bands;
    // Lists grow but are not emptied here: each chunk clears its own when binned, so even a chunk
    // without items has to be binned before its lists are read.
    if (bins.lists.size() < lists) bins.lists.resize(lists);
}

// With 1000 vertices an item, vertex 2500 waits for items 0, 1 and 2 and sets `ready` to 3000.
// Once the last item is done `ready` becomes UINT32_MAX, which ends the waiting.
void VertexGate::Wait(uint32_t vertex) {
    while (next < items && static_cast<uint64_t>(next) * itemVertices <= vertex) AwaitDone(done[next++]);
    ready = next < items ? next * itemVertices : UINT32_MAX;
}

void BinChunk(FaceBins& bins, const Mesh& mesh, int chunk, Primitive primitive, VertexGate& gate) {
    std::vector<uint32_t>* lists = &bins.lists[static_cast<size_t>(chunk) * bins.bands];
    for (int k = 0; k < bins.bands; ++k) lists[k].clear();
    ForChunkBands(bins, mesh, chunk, primitive, gate, [&](uint32_t i, int k) { lists[k].push_back(i); });
}

void BinChunk(FaceBins& bins, const Mesh& mesh, int chunk, Primitive primitive) {
    VertexGate ready;
    BinChunk(bins, mesh, chunk, primitive, ready);
}

void StartDrawnBinning(FaceBins& bins, uint32_t faces, uint32_t vertices, int bandRows, int viewWidth, int viewHeight,
                       int chunks, bool lastFirst, bool halves, int sliceColumns) {
    // Comes first because it resets slices, tiles and drawnRows, which are then set again below.
    StartBinning(bins, faces, vertices, bandRows, viewHeight, chunks);
    if (sliceColumns > 0 && sliceColumns < viewWidth) {
        bins.slices = (viewWidth + sliceColumns - 1) / sliceColumns;
        bins.sliceColumns = sliceColumns;
        bins.tiles = bins.bands * bins.slices;
    }
    bins.drawnRows = true;
    bins.viewWidth = viewWidth;
    bins.lastFirst = lastFirst;
    bins.halves = halves;
    bins.points.resize(vertices);
    // Tables, filled run by run on the calling thread: a division for each
    // face's rows and columns was a fifth of the binning.
    auto runs = [](std::vector<int16_t>& table, int size, int run) {
        // At least one entry, so that a lookup clamped to column 0 stays inside the table even for
        // a view of no width. Entry i holds i / run: with runs of 32, row 70 is in band 2.
        table.resize(static_cast<size_t>(std::max(size, 1)));
        table[0] = 0;
        for (int at = 0, k = 0; at < size; at += run, ++k)
            std::fill(table.begin() + at, table.begin() + std::min(at + run, size), static_cast<int16_t>(k));
    };
    runs(bins.rowBands, viewHeight, bandRows);
    runs(bins.columnSlices, viewWidth, bins.slices > 1 ? bins.sliceColumns : std::max(viewWidth, 1));
    // StartBinning made room for one list a band; slices need one for each tile.
    const size_t lists = static_cast<size_t>(bins.chunks) * bins.tiles;
    if (bins.lists.size() < lists) bins.lists.resize(lists);
    bins.left.resize(lists);
    bins.right.resize(lists);
}

void BinDrawnFaces(FaceBins& bins, const Mesh& mesh, int chunk) {
    VertexGate ready;
    BinDrawnFaces(bins, mesh, chunk, ready);
}

void BinDrawnFaces(FaceBins& bins, const Mesh& mesh, int chunk, VertexGate& gate) {
    const size_t at = static_cast<size_t>(chunk) * bins.tiles;
    std::vector<uint32_t>* lists = &bins.lists[at];
    int16_t* left = &bins.left[at];
    int16_t* right = &bins.right[at];
    for (int k = 0; k < bins.tiles; ++k) {
        lists[k].clear();
        // An empty range, left > right, which the first face's min and max replace.
        left[k] = INT16_MAX;
        right[k] = INT16_MIN;
    }
    const uint32_t begin = chunk * bins.chunkItems;
    const uint32_t end = std::min<uint32_t>(mesh.FaceCount, (chunk + 1) * bins.chunkItems);
    const PackedPoint* point = bins.points.data();
    const int16_t* rowBand = bins.rowBands.data();
    const int width = bins.viewWidth, height = bins.viewHeight;
    const bool lastFirst = bins.lastFirst, halves = bins.halves;
    const int slices = bins.slices;
    const int16_t* columnSlice = bins.columnSlices.data();
    const int lastColumn = std::max(width - 1, 0);
    for (uint32_t f = begin; f < end; ++f) {
        const Face& face = mesh.FaceArray[f];
        gate.Reach(std::max({face.a, face.b, face.c}));
        PackedPoint p[3] = {point[face.a], point[face.b], point[face.c]};
        // DrawnRows is asked with the corners in the order the rasterizers get them.
        if (lastFirst) std::swap(p[0], p[2]);
        const RowSpan rows = DrawnRows(p, width, halves);
        const int first = std::max(rows.first, 0), last = std::min(rows.end, height) - 1;
        if (first > last) continue;
        const int16_t x[3] = {PointColumn(p[0]), PointColumn(p[1]), PointColumn(p[2])};
        const int16_t lo = std::min({x[0], x[1], x[2]}), hi = std::max({x[0], x[1], x[2]});
        // Within the limit two columns differ by at most 32766, which still fits 16 bits.
        if (lo < -FarColumn || hi > FarColumn) {
            // Far out, some walks wrap their column differences to 16 bits,
            // as DrawnRows knows: such a face may reach any column.
            for (int k = rowBand[first]; k <= rowBand[last]; ++k)
                for (int j = 0; j < slices; ++j) {
                    const int t = k * slices + j;
                    lists[t].push_back(f);
                    left[t] = INT16_MIN;
                    right[t] = INT16_MAX;
                }
            continue;
        }
        const int top = std::min({PointRow(p[0]), PointRow(p[1]), PointRow(p[2])});
        const int bottom = std::max({PointRow(p[0]), PointRow(p[1]), PointRow(p[2])});
        // Corner columns 100 .. 180 over 600 rows get a spare of 3, so 97 .. 183; with slices of
        // 64 columns the face goes to slices 1 and 2.
        const int spare = ColumnSpare(bottom - top);
        const int16_t from = static_cast<int16_t>(lo - spare), to = static_cast<int16_t>(hi + spare);
        // Clamping is for the lookup alone: a range wholly off one side lands in the edge slice.
        const int j0 = columnSlice[std::clamp<int>(from, 0, lastColumn)];
        const int j1 = columnSlice[std::clamp<int>(to, 0, lastColumn)];
        for (int k = rowBand[first]; k <= rowBand[last]; ++k)
            for (int j = j0; j <= j1; ++j) {
                const int t = k * slices + j;
                lists[t].push_back(f);
                // The face's whole range is kept, not cut to the tile or the view, so a reader has
                // to intersect it with both.
                left[t] = std::min(left[t], from);
                right[t] = std::max(right[t], to);
            }
    }
}

// Valid after StartDrawnBinning and once every chunk is binned, since it merges the ranges of them
// all. Empty chunks leave the result unchanged.
void DrawnColumns(const FaceBins& bins, int tile, int& left, int& right) {
    left = INT32_MAX, right = INT32_MIN;
    for (int c = 0; c < bins.chunks; ++c) {
        const size_t at = static_cast<size_t>(c) * bins.tiles + tile;
        left = std::min<int>(left, bins.left[at]);
        right = std::max<int>(right, bins.right[at]);
    }
}

void BinFaces(const Mesh& mesh, const Vec3* screen, int bandRows, int viewHeight, FaceBins& bins, WorkerPool& pool) {
    const uint32_t faces = mesh.FaceCount, vertices = mesh.VertexCount;
    const int chunks = faces >= ParallelFaces ? std::max(1, pool.Workers()) : 1;
    StartBinning(bins, faces, vertices, bandRows, viewHeight, chunks);
    const uint32_t chunkVertices = (vertices + chunks - 1) / chunks;
    const int items[2] = {chunks, chunks};
    // Phase 0 writes the vertex bands and phase 1 bins without a gate, so it relies on phase 0
    // having finished for all chunks: a face may use any vertex.
    pool.RunPhases(items, 2, [&](int phase, int c) {
        if (phase == 1) {
            BinChunk(bins, mesh, c);
            return;
        }
        const uint32_t end = std::min(vertices, (c + 1) * chunkVertices);
        for (uint32_t v = c * chunkVertices; v < end; ++v)
            bins.vertexBands[v] = VertexBand(bins, SaturateToInt16(screen[v].y));
    });
}
