#include "pipeline/face_bins.h"

#include <algorithm>

#include "pipeline/workers.h"
#include "raster/dispatch.h"

namespace {

// Below this many faces one thread bins faster than waking the others.
constexpr uint32_t ParallelFaces = 16384;

struct BandRange {
    int first, last;  // last < first: no band
};

BandRange FaceBands(const Face& f, const int16_t* band, int bands) {
    const int a = band[f.a], b = band[f.b], c = band[f.c];
    const int top = std::min({a, b, c}), bottom = std::max({a, b, c});
    if (bottom < 0 || top >= bands) return {1, 0};
    return {std::max(top, 0), std::min(bottom, bands - 1)};
}

}  // namespace

void StartBinning(FaceBins& bins, uint32_t faces, uint32_t vertices, int bandRows, int viewHeight, int chunks) {
    bins.bandRows = bandRows;
    bins.viewHeight = viewHeight;
    bins.bands = (viewHeight + bandRows - 1) / bandRows;
    bins.vertexBands.resize(vertices);
    bins.chunks = std::max(1, chunks);
    bins.chunkFaces = (faces + bins.chunks - 1) / bins.chunks;
    const size_t lists = static_cast<size_t>(bins.chunks) * bins.bands;
    if (bins.lists.size() < lists) bins.lists.resize(lists);
}

void BinChunk(FaceBins& bins, const Mesh& mesh, int chunk) {
    std::vector<uint32_t>* lists = &bins.lists[static_cast<size_t>(chunk) * bins.bands];
    for (int k = 0; k < bins.bands; ++k) lists[k].clear();
    const uint32_t end = std::min<uint32_t>(mesh.FaceCount, (chunk + 1) * bins.chunkFaces);
    for (uint32_t f = chunk * bins.chunkFaces; f < end; ++f) {
        const BandRange r = FaceBands(mesh.FaceArray[f], bins.vertexBands.data(), bins.bands);
        for (int k = r.first; k <= r.last; ++k) lists[k].push_back(f);
    }
}

void BinFaces(const Mesh& mesh, const Vec3* screen, int bandRows, int viewHeight, FaceBins& bins, WorkerPool& pool) {
    const uint32_t faces = mesh.FaceCount, vertices = mesh.VertexCount;
    const int chunks = faces >= ParallelFaces ? std::max(1, pool.Workers()) : 1;
    StartBinning(bins, faces, vertices, bandRows, viewHeight, chunks);
    const uint32_t chunkVertices = (vertices + chunks - 1) / chunks;
    const int items[2] = {chunks, chunks};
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
