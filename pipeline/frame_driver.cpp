#include "pipeline/frame_driver.h"

#include <algorithm>
#include <iterator>

#include "pipeline/frame_state.h"
#include "pipeline/passes.h"
#include "pipeline/scheduler.h"
#include "platform/platform.h"
#include "platform/workers.h"

namespace {

// Rows of the bands that free threads take in turn: small enough to share
// out evenly among all of them, large enough that a face rarely spans
// many (each band a face reaches sets it up again). Up to eight threads
// they are 32 rows. With more, the bands are taken a few rounds each, and a last round
// of only a few bands leaves the other threads waiting a band's time: the
// height is chosen so that the bands the object covered last frame fill
// their rounds, taller ones preferred, and kept while nearly as good so
// that the bands' records of the last frame stay usable.
int TileRows(int workers, int height, const ViewClear* last, int lastRows) {
    if (workers <= 8) return 32;
    int top = 0, bottom = height;
    if (last && last->known && last->y0 < last->y1) {
        top = std::max(last->y0, 0);
        bottom = std::min(last->y1, height);
    }
    auto score = [&](int rows) {
        const int busy = bottom > top ? (bottom - 1) / rows - top / rows + 1 : 0;
        // Fewer than three bands a thread share out badly whatever their
        // count, since their costs differ.
        if (busy < 3 * workers) return 0.0;
        const int rounds = (busy + workers - 1) / workers;
        const double filled = static_cast<double>(busy) / (rounds * workers);
        return filled * rows / (rows + 4);
    };
    int best = 16;
    double bestScore = 0;
    for (int rows = 24; rows >= 12; rows -= 2) {
        const double s = score(rows);
        if (s > bestScore) {
            best = rows;
            bestScore = s;
        }
    }
    if (bestScore > 0 && lastRows >= 12 && lastRows <= 24 && lastRows % 2 == 0 && score(lastRows) >= bestScore - 0.03)
        return lastRows;
    return best;
}

// The triangle modes' bins cut the bands by columns too. A face is set up
// again in every tile it reaches, so the tiles are as large and as square
// as the threads allow: each thread should find several of the tiles the
// object covered last frame, so that the slowest go first and the last
// round is of small ones. The shape is kept while it still gives nearly
// enough, so that the tiles' records of the last frame stay usable.
constexpr TileShape FaceTiles[] = {{64, 0},   {64, 512}, {64, 384}, {64, 256}, {64, 192},
                                   {64, 128}, {64, 96},  {32, 96},  {32, 64}};
// The families that light a pixel from a kept normal pay again for every
// span a cut splits (its ramp's division, the copies of its end groups):
// they cut rows first.
constexpr TileShape WideTiles[] = {{64, 0},   {64, 512}, {32, 512}, {32, 384}, {32, 256},
                                   {32, 192}, {32, 128}, {32, 96},  {32, 64}};
constexpr int TilesPerThread = 6;
// A tile's own work (its bin's walk, its clear record) is paid back by the
// set-ups a column cut saves only on an object of many faces: below a few
// hundred faces a tile, bands of whole rows draw faster.
constexpr uint32_t FacesPerColumnTile = 512;

TileShape FaceTileShape(int workers, int width, int height, const ViewClear* last, TileShape lastShape, bool wide) {
    const TileShape* list = wide ? WideTiles : FaceTiles;
    int x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (last && last->known && last->x0 < last->x1 && last->y0 < last->y1) {
        x0 = std::max(last->x0, 0), y0 = std::max(last->y0, 0);
        x1 = std::min(last->x1, width), y1 = std::min(last->y1, height);
    }
    auto covered = [&](TileShape t) {
        if (x1 <= x0 || y1 <= y0) return 0;
        const int columns = t.columns > 0 ? t.columns : width;
        return ((y1 - 1) / t.rows - y0 / t.rows + 1) * ((x1 - 1) / columns - x0 / columns + 1);
    };
    const int need = workers > 1 ? TilesPerThread * workers : 0;
    const int shapes = static_cast<int>(std::size(WideTiles));
    static_assert(std::size(WideTiles) == std::size(FaceTiles));
    int chosen = shapes - 1;
    for (int k = 0; k < shapes; ++k)
        if (covered(list[k]) >= need) {
            chosen = k;
            break;
        }
    for (int k = std::max(chosen - 1, 0); k <= std::min(chosen + 1, shapes - 1); ++k)
        if (list[k].rows == lastShape.rows && (list[k].columns > 0 ? list[k].columns : width) ==
                                                       lastShape.columns &&
            4 * covered(list[k]) >= 3 * need)
            return list[k];
    return list[chosen];
}

// The point mode's frame is little more than its clears and its
// projection: on fewer threads than this, sorting the vertices into bands
// costs more than sharing them out saves, and it is drawn as the fixed
// sets draw it.
constexpr int PointBandThreads = 4;

constexpr int MaxFramePasses = 9;

// The frame, in order, without the passes the request and the mode leave
// nothing to do. A band is cleared just before it is drawn, so the clear's
// items share the bands' (its plan still runs before any item).
int FramePasses(const FrameState& s, const Pass* list[MaxFramePasses]) {
    int n = 0;
    if (s.request.pipeView.pipe) {
        list[n++] = &pass::PipeView;
    } else {
        list[n++] = &pass::Project;
        list[n++] = &pass::Prepare;
        if (s.tiled) list[n++] = &pass::Bin;
        list[n++] = &pass::Clear;
        if (s.mode.spotLightScene) list[n++] = &pass::Shadow;
        list[n++] = &pass::Draw;
        if (s.deferred) list[n++] = &pass::Resolve;
        if (s.request.overlays.Any()) list[n++] = &pass::Overlays;
    }
    if (s.request.present.on) list[n++] = &pass::Present;
    return n;
}

}  // namespace

FrameState::FrameState(const FrameRequest& r, const ViewTargets& targets, const Mesh& object, const Maps& m,
                       WorkerPool& p)
    : request(r),
      t(targets),
      mesh(ReserveFrameVertices(*targets.vertices, object.VertexCount) ? object : noObject),
      maps(m),
      mode(ModeInfo(r.mode)),
      pool(p),
      scratch(targets.memory ? targets.memory->scratch : ownScratch),
      record(targets.memory ? &targets.memory->clear : nullptr),
      in{&mode, &mesh, targets.vertices, &m, targets.ViewImage, targets.DepthBuffer, targets.width, targets.height},
      timing(targets.memory ? targets.memory->timing : nullptr) {
    tiled = r.sharing == BandSharing::Tiled && !(mode.primitive == Primitive::Vertices && pool.Workers() < PointBandThreads);
    const bool faceTiles = mode.primitive == Primitive::Triangles && !mode.spotLightScene;
    deferred = tiled && DefersLighting(mode);
    tileRows = TileRows(pool.Workers(), t.height, record, scratch.tileRows);
    tileColumns = t.width;
    if (faceTiles &&
        mesh.FaceCount >= FacesPerColumnTile * TilesPerThread * static_cast<uint32_t>(std::max(pool.Workers(), 1))) {
        const TileShape shape = FaceTileShape(pool.Workers(), t.width, t.height, record,
                                              {scratch.tileRows, scratch.tileColumns}, DefersLighting(mode));
        tileRows = shape.rows;
        if (shape.columns > 0) tileColumns = std::min(t.width, shape.columns);
    }
    if (r.tiles.rows > 0) {
        tileRows = r.tiles.rows;
        tileColumns = faceTiles && r.tiles.columns > 0 ? std::min(t.width, r.tiles.columns) : t.width;
    }
    tileColumns = std::max(tileColumns, 1);
    slices = tileColumns < t.width ? (t.width + tileColumns - 1) / tileColumns : 1;
    if (tiled) {
        scratch.tileRows = tileRows;
        scratch.tileColumns = tileColumns;
    }
    bands = tiled ? (t.height + tileRows - 1) / tileRows * slices : WorkerCount(mode.workers);
    const uint32_t vertices = mesh.VertexCount;
    vertexItems =
        static_cast<int>(std::clamp<uint32_t>((vertices + VerticesPerItem - 1) / VerticesPerItem, 1, MaxVertexItems));
    vertexChunk = (vertices + vertexItems - 1) / vertexItems;
    // Faces, or the edges or vertices of the line and point modes.
    const uint32_t binned = PrimitiveCount(mesh, mode.primitive);
    faceItems = static_cast<int>(std::clamp<uint32_t>((binned + FacesPerItem - 1) / FacesPerItem, 1, MaxFaceItems));
    if (tiled) {
        // The object turns little from one frame to the next, so last
        // frame's times foretell this one's: the slowest bands go first.
        if (scratch.bandCost.size() != static_cast<size_t>(bands)) scratch.bandCost.assign(bands, 0.0f);
        scratch.bandOrder.resize(bands);
        for (int k = 0; k < bands; ++k) scratch.bandOrder[k] = static_cast<uint16_t>(k);
        std::stable_sort(scratch.bandOrder.begin(), scratch.bandOrder.end(),
                         [&](uint16_t a, uint16_t b) { return scratch.bandCost[a] > scratch.bandCost[b]; });
    }

    result.rotation = RotationFromAngles(r.AngleX, r.AngleY, r.AngleZ);
    result.scaled = result.rotation;
    ScaleMatrix(result.scaled, r.ViewScale);
}

ScreenBand FrameState::Band(int item) const {
    if (!tiled) return WorkerBand(mode.workers, item, t.width, t.height);
    const int tile = Tile(item);
    const uint16_t top = static_cast<uint16_t>(tile / slices * tileRows);
    const uint16_t left = static_cast<uint16_t>(tile % slices * tileColumns);
    return ScreenBand{top, static_cast<uint16_t>(std::min<int>(top + tileRows, t.height)), left,
                      static_cast<uint16_t>(std::min<int>(left + tileColumns, t.width))};
}

FrameResult FrameDriver(const FrameRequest& request, const ViewTargets& targets, const Mesh& object, const Maps& maps,
                        WorkerPool& pool) {
    FrameTiming* timing = targets.memory ? targets.memory->timing : nullptr;
    if (timing) {
        timing->origin = platform::MonotonicSeconds();
        timing->wakings.clear();
        timing->items.resize(4096);
        timing->used.store(0);
    }
    FrameState s(request, targets, object, maps, pool);
    const Pass* passes[MaxFramePasses];
    RunPasses(s, passes, FramePasses(s, passes));
    if (request.present.on) s.result.presentSeconds = platform::MonotonicSeconds() - s.presentStart;
    RecordView(s);
    if (timing) timing->frame = platform::MonotonicSeconds() - timing->origin;
    return s.result;
}
