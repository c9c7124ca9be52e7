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

// Per vertex, the band its row falls in: -1 above the view, `bands` below
// it, so that a face's range is the least and greatest of its corners'.
int16_t BandOfRow(int row, int bandRows, int bands, int viewHeight) {
    if (row < 0) return -1;
    if (row >= viewHeight) return static_cast<int16_t>(bands);
    return static_cast<int16_t>(row / bandRows);
}

BandRange FaceBands(const Face& f, const int16_t* band, int bands) {
    const int a = band[f.a], b = band[f.b], c = band[f.c];
    const int top = std::min({a, b, c}), bottom = std::max({a, b, c});
    if (bottom < 0 || top >= bands) return {1, 0};
    return {std::max(top, 0), std::min(bottom, bands - 1)};
}

}  // namespace

void BinFaces(const Mesh& mesh, const Vec3* screen, int bandRows, int viewHeight, FaceBins& bins, WorkerPool& pool) {
    const uint32_t faces = mesh.FaceCount, vertices = mesh.VertexCount;
    const int bands = (viewHeight + bandRows - 1) / bandRows;
    bins.bandRows = bandRows;
    bins.bands = bands;
    bins.vertexBands.resize(vertices);
    const int chunks = faces >= ParallelFaces ? std::max(1, pool.Workers()) : 1;
    const uint32_t chunkFaces = (faces + chunks - 1) / chunks;
    const uint32_t chunkVertices = (vertices + chunks - 1) / chunks;
    // counts[chunk * bands + band]: faces of that chunk in that band, then
    // where the chunk's faces of that band start.
    bins.counts.assign(static_cast<size_t>(chunks) * bands, 0);

    auto forChunks = [&](auto&& body) {
        if (chunks == 1)
            body(0);
        else
            pool.ParallelFor(chunks, body);
    };
    forChunks([&](int c) {
        const uint32_t end = std::min(vertices, (c + 1) * chunkVertices);
        for (uint32_t v = c * chunkVertices; v < end; ++v)
            bins.vertexBands[v] = BandOfRow(SaturateToInt16(screen[v].y), bandRows, bands, viewHeight);
    });
    forChunks([&](int c) {
        uint32_t* count = &bins.counts[static_cast<size_t>(c) * bands];
        const uint32_t end = std::min(faces, (c + 1) * chunkFaces);
        for (uint32_t f = c * chunkFaces; f < end; ++f) {
            const BandRange r = FaceBands(mesh.FaceArray[f], bins.vertexBands.data(), bands);
            for (int k = r.first; k <= r.last; ++k) ++count[k];
        }
    });
    bins.first.assign(bands + 1, 0);
    uint32_t total = 0;
    for (int k = 0; k < bands; ++k) {
        bins.first[k] = total;
        for (int c = 0; c < chunks; ++c) {
            uint32_t& n = bins.counts[static_cast<size_t>(c) * bands + k];
            const uint32_t start = total;
            total += n;
            n = start;
        }
    }
    bins.first[bands] = total;
    bins.faces.resize(total);
    forChunks([&](int c) {
        uint32_t* next = &bins.counts[static_cast<size_t>(c) * bands];
        const uint32_t end = std::min(faces, (c + 1) * chunkFaces);
        for (uint32_t f = c * chunkFaces; f < end; ++f) {
            const BandRange r = FaceBands(mesh.FaceArray[f], bins.vertexBands.data(), bands);
            for (int k = r.first; k <= r.last; ++k) bins.faces[next[k]++] = f;
        }
    });
}
