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
    // A chunk's row of counts fills whole cache lines.
    bins.stride = (bins.bands + 15) / 16 * 16;
    bins.end.assign(static_cast<size_t>(bins.chunks) * bins.stride, 0);
    bins.start.resize(bins.end.size());
}

void CountBinChunk(FaceBins& bins, const Mesh& mesh, int chunk) {
    uint32_t* count = &bins.end[static_cast<size_t>(chunk) * bins.stride];
    const uint32_t end = std::min<uint32_t>(mesh.FaceCount, (chunk + 1) * bins.chunkFaces);
    for (uint32_t f = chunk * bins.chunkFaces; f < end; ++f) {
        const BandRange r = FaceBands(mesh.FaceArray[f], bins.vertexBands.data(), bins.bands);
        for (int k = r.first; k <= r.last; ++k) ++count[k];
    }
}

void PlaceBinChunks(FaceBins& bins) {
    bins.bandTotals.assign(bins.bands, 0);
    uint32_t total = 0;
    for (int c = 0; c < bins.chunks; ++c) {
        // Each chunk's region starts on a cache line of its own.
        total = (total + 15) / 16 * 16;
        for (int k = 0; k < bins.bands; ++k) {
            const size_t at = static_cast<size_t>(c) * bins.stride + k;
            const uint32_t n = bins.end[at];
            bins.bandTotals[k] += n;
            bins.start[at] = total;
            bins.end[at] = total;  // advanced by the fill
            total += n;
        }
    }
    bins.faces.resize(total);
}

void FillBinChunk(FaceBins& bins, const Mesh& mesh, int chunk) {
    uint32_t* next = &bins.end[static_cast<size_t>(chunk) * bins.stride];
    const uint32_t end = std::min<uint32_t>(mesh.FaceCount, (chunk + 1) * bins.chunkFaces);
    for (uint32_t f = chunk * bins.chunkFaces; f < end; ++f) {
        const BandRange r = FaceBands(mesh.FaceArray[f], bins.vertexBands.data(), bins.bands);
        for (int k = r.first; k <= r.last; ++k) bins.faces[next[k]++] = f;
    }
}

void BinFaces(const Mesh& mesh, const Vec3* screen, int bandRows, int viewHeight, FaceBins& bins, WorkerPool& pool) {
    const uint32_t faces = mesh.FaceCount, vertices = mesh.VertexCount;
    const int chunks = faces >= ParallelFaces ? std::max(1, pool.Workers()) : 1;
    StartBinning(bins, faces, vertices, bandRows, viewHeight, chunks);
    const uint32_t chunkVertices = (vertices + chunks - 1) / chunks;
    const int items[4] = {chunks, chunks, 1, chunks};
    pool.RunPhases(items, 4, [&](int phase, int c) {
        switch (phase) {
            case 0: {
                const uint32_t end = std::min(vertices, (c + 1) * chunkVertices);
                for (uint32_t v = c * chunkVertices; v < end; ++v)
                    bins.vertexBands[v] = VertexBand(bins, SaturateToInt16(screen[v].y));
                break;
            }
            case 1: CountBinChunk(bins, mesh, c); break;
            case 2: PlaceBinChunks(bins); break;
            default: FillBinChunk(bins, mesh, c); break;
        }
    });
}
