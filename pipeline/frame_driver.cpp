#include "pipeline/frame_driver.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "maps/maps.h"
#include "pipeline/face_bins.h"
#include "pipeline/overlays.h"
#include "platform/workers.h"
#include "raster/dispatch.h"
#include "raster/draw.h"
#include "raster/fill.h"
#include "raster/pick_handle.h"
#include "raster/shadow.h"

void PaintBackground(uint32_t* image, uint32_t* depth, int width, int height, const Maps& maps, ScreenBand band) {
    // Depth word 5500 lies behind every face; the map's u follows the rows.
    const int16_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    const RasterContext ctx{image, depth, width, height, band, &maps};
    const PackedPoint corners[2][3] = {{PackPoint(1, 1), PackPoint(w, 1), PackPoint(1, h)},
                                       {PackPoint(w, 1), PackPoint(w, h), PackPoint(1, h)}};
    const MapCoord coords[2][3] = {{{1, 1}, {1, 511}, {511, 1}}, {{1, 511}, {511, 511}, {511, 1}}};
    for (int half = 0; half < 2; ++half) {
        TriangleSetup t{};
        for (int i = 0; i < 3; ++i) {
            t.v[i].point = corners[half][i];
            t.v[i].tex = coords[half][i];
            t.v[i].depthWord = 5500;
        }
        MappedTriangle(t, ctx, maps.TextureImage.data(), false);
    }
}

void MotionBlur(uint32_t* image, int width, int height) {
    const size_t w = static_cast<size_t>(width);
    Fill32(image, w, 0);
    if (height < 4) return;
    // Groups of four in place: above and left already hold their new values,
    // below and right the old ones, so each group waits for the one before.
    const __m128i one = _mm_set1_epi8(1);
    uint32_t* end = image + w + w * (height - 4);
    for (uint32_t* p = image + w; p < end; p += 4) {
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w));
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - w));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const __m128i mean = _mm_avg_epu8(_mm_avg_epu8(below, above), _mm_avg_epu8(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_subs_epu8(mean, one));
    }
    Fill32(end, w, 0);
}

void DrawTextureArea(const ViewTargets& t, const float area[4]) {
    int left = static_cast<int>(std::nearbyint(area[0]));
    int top = static_cast<int>(std::nearbyint(area[1]));
    int right = static_cast<int>(std::nearbyint(area[2]));
    int bottom = static_cast<int>(std::nearbyint(area[3]));
    DrawContext draw{t.ViewImage, t.width, 0x0000FF00};
    DrawRect(draw, left, top, right, bottom);
    DrawPickHandle(t.ViewImage, *t.PickBuffer, t.width, static_cast<float>(left), static_cast<float>(top), 0xFFFD, 4,
                   t.width - 4, t.height - 4);
    DrawPickHandle(t.ViewImage, *t.PickBuffer, t.width, static_cast<float>(right), static_cast<float>(bottom), 0xFFFC,
                   4, t.width - 4, t.height - 4);
}

void DrawControlNet(const ViewTargets& t, const Matrix3& scaled, const ControlNet& net) {
    std::array<Vec3, 512> screen;  // every set has fewer control points
    const float cx = static_cast<float>(t.centreX), cy = static_cast<float>(t.centreY);
    const size_t points = std::min(net.pointCount, screen.size());
    for (size_t i = 0; i < points; ++i) {
        const Vec3 p = Transform(scaled, net.points[i]);
        screen[i] = {p.x + cx, p.y + cy, p.z};
    }
    const size_t pixels = static_cast<size_t>(t.width) * t.height;
    std::memset(t.PickBuffer->data(), 0, 4 * pixels);
    const DrawContext target{t.ViewImage, t.width, 0x0000FF00};
    for (size_t p = 0; p + 16 <= net.indexCount; p += 16)
        DrawPatchNet(target, screen.data(), &net.patches[p], t.width, t.height);
    DrawPatchHandles(t.ViewImage, *t.PickBuffer, t.width, t.height, screen.data(), net.patches, net.indexCount);
}

struct PixelRect {
    int x0, y0, x1, y1;  // columns [x0, x1), rows [y0, y1)
};

// The view positions' bounds; a position that is not a number makes them
// unknown, since no rectangle then bounds what is drawn.
struct Bounds {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool unknown = false;

    void Add(const Vec3& p) {
        if (p.x != p.x || p.y != p.y) unknown = true;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    void Merge(const Bounds& b) {
        unknown |= b.unknown;
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    // Rounded outwards with two pixels to spare: every writer rounds its
    // corners to the nearest pixel and stays between them.
    PixelRect Rect(int width, int height) const {
        if (x0 > x1) return {0, 0, 0, 0};
        auto at = [](float v, int limit) {
            return static_cast<int>(std::clamp(static_cast<double>(v), -4.0, static_cast<double>(limit) + 4.0));
        };
        return {std::max(0, at(x0, width) - 2), std::max(0, at(y0, height) - 2), std::min(width, at(x1, width) + 3),
                std::min(height, at(y1, height) + 3)};
    }
};

void ClearRect(uint32_t* image, int width, const PixelRect& r, uint32_t value) {
    if (r.x0 == 0 && r.x1 == width) {
        Fill32(image + static_cast<size_t>(r.y0) * width, static_cast<size_t>(r.y1 - r.y0) * width, value);
        return;
    }
    for (int y = r.y0; y < r.y1; ++y) Fill32(image + static_cast<size_t>(y) * width + r.x0, r.x1 - r.x0, value);
}

namespace {

// What every part of one frame reads, and the band work the two ways of
// sharing a frame have in common.
struct FrameWork {
    const FrameRequest& request;
    const ViewTargets& t;
    const Mesh& mesh;
    const Maps& maps;
    const ModeRecord& mode;
    WorkerPool& pool;
    FrameScratch& scratch;
    FrameResult& result;
    FrameInputs& in;
    PixelRect dirty;  // what this frame must clear
    bool partial;     // whether the last frame's clear record describes the view
    bool blur;
    uint32_t depthClear;

    // The band's part of the dirty rectangle, within columns [left, right).
    void ClearBand(const ScreenBand& band, int left = 0, int right = INT32_MAX) const {
        const PixelRect r{std::max({int{band.xmin}, dirty.x0, left}), std::max<int>(band.ymin, dirty.y0),
                          std::min({int{band.xmax}, dirty.x1, right}), std::min<int>(band.ymax, dirty.y1)};
        if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
        if (!blur) ClearRect(t.ViewImage, t.width, r, 0);
        ClearRect(t.DepthBuffer, t.width, r, depthClear);
    }

    // The spot-light mode's background and then its cast shadow, from the
    // centre-free positions, in the band's rows: of every face, or of those
    // binned to `tile` by their shadows' rows.
    void ShadowBand(const ScreenBand& band, const std::vector<PackedPoint>& points, const FaceBins* bins = nullptr,
                    int tile = 0) const {
        PaintBackground(t.ViewImage, t.DepthBuffer, t.width, t.height, maps, band);
        const size_t first = static_cast<size_t>(band.ymin) * t.width;
        std::memset(t.ShadowMask + first, 0, static_cast<size_t>(band.ymax - band.ymin) * t.width);
        const ShadowTarget shadow{t.ViewImage, t.ShadowMask, t.width, t.height, band.ymin, band.ymax};
        if (!bins) {
            ShadowPass(mesh, points, shadow);
            return;
        }
        ForBandFaces(*bins, tile,
                     [&](const uint32_t* faces, uint32_t count) { ShadowPass(mesh, points, shadow, faces, count); });
    }

    void Transform(uint32_t first, uint32_t end) const {
        FrameVertices& frame = *t.vertices;
        TransformVectors(result.scaled, mesh.VertexArray.data() + first, frame.ScreenVertices.data() + first,
                         end - first);
        TransformVectors(result.rotation, mesh.VertexNormals.data() + first, frame.RotatedNormals.data() + first,
                         end - first);
    }

    // The centre, as floats: the positions are view pixels from here on.
    // Their bounds bound every pixel the object can reach.
    Bounds Centre(uint32_t first, uint32_t end) const {
        const float cx = static_cast<float>(t.centreX), cy = static_cast<float>(t.centreY);
        Bounds local;
        for (uint32_t i = first; i < end; ++i) {
            Vec3& p = t.vertices->ScreenVertices[i];
            p.x += cx;
            p.y += cy;
            local.Add(p);
        }
        return local;
    }
};

// Per-vertex work over [first, end) chunks, in parallel where the mesh is
// large enough to pay for waking the workers.
constexpr uint32_t VertexChunk = 8192;

template <typename Body>
void ForVertexChunks(WorkerPool& pool, uint32_t count, Body&& body, uint32_t chunk = VertexChunk) {
    if (count < 2 * chunk || pool.Workers() == 1) {
        body(0u, count);
        return;
    }
    const int chunks = static_cast<int>((count + chunk - 1) / chunk);
    pool.ParallelFor(chunks, [&](int c) { body(c * chunk, std::min(count, (c + 1) * chunk)); });
}

// The halves and quarters each mode names, every one walking the whole mesh.
Bounds FixedFrame(const FrameWork& w) {
    const Mesh& mesh = w.mesh;
    const ModeRecord& mode = w.mode;
    ForVertexChunks(w.pool, mesh.VertexCount, [&](uint32_t first, uint32_t end) { w.Transform(first, end); });

    std::vector<PackedPoint> shadowPoints;
    if (mode.spotLightScene) {
        shadowPoints = ShadowPoints(mesh, *w.t.vertices, w.maps.SpotLightPosition, w.maps.ShadowPlane, w.t.centreX,
                                    w.t.centreY);
        w.pool.RunWorkers(WorkerCount(mode.workers), [&](int worker) {
            const ScreenBand band = WorkerBand(mode.workers, worker, w.t.width, w.t.height);
            w.ClearBand(band);
            w.ShadowBand(band, shadowPoints);
        });
    }

    // A mesh-editing drag in progress shows where the selection would go.
    ApplyFrameDrag(w.request.drag, w.t.vertices->ScreenVertices.data(), mesh.VertexCount);

    constexpr int MaxBoundChunks = 65536 / VertexChunk;
    Bounds bounds[MaxBoundChunks];
    ForVertexChunks(w.pool, mesh.VertexCount, [&](uint32_t first, uint32_t end) {
        bounds[std::min<uint32_t>(first / VertexChunk, MaxBoundChunks - 1)].Merge(w.Centre(first, end));
    });
    Bounds drawn;
    for (const Bounds& b : bounds) drawn.Merge(b);

    const bool workersClear = mode.workers != WorkerSet::MainThread;
    auto work = [&](int worker) {
        if (workersClear && !mode.spotLightScene) w.ClearBand(WorkerBand(mode.workers, worker, w.t.width, w.t.height));
        DispatchFaces(w.in, worker);
    };
    if (mode.workers == WorkerSet::MainThread)
        work(0);
    else
        w.pool.RunWorkers(WorkerCount(mode.workers), work);
    return drawn;
}

// Rows of the bands that free threads take in turn: small enough to share
// out evenly among all of them, large enough that a face rarely spans
// many, so taller where fewer threads share a frame.
int TileRows(int workers) { return workers > 8 ? 16 : 32; }

// Vertices and faces go to the threads in chunks of about these sizes, so
// that each thread takes a few.
constexpr uint32_t VerticesPerItem = 256, FacesPerItem = 512;
constexpr int MaxVertexItems = 256, MaxFaceItems = 64;

struct ColumnSpan {
    uint16_t left, right;
};

// The columns a band's items can reach (the corners of its faces, the
// ends of its edges, its vertices), rounded outwards as Bounds::Rect rounds
// the whole object's. column(v): vertex v's column as the walks round it.
template <typename Column>
ColumnSpan BandColumns(const FaceBins& bins, int band, const Mesh& mesh, Primitive primitive, Column&& column,
                       int width) {
    int lo = INT32_MAX, hi = INT32_MIN;
    auto add = [&](uint32_t v) {
        const int x = column(v);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    };
    ForBandFaces(bins, band, [&](const uint32_t* items, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            switch (primitive) {
                case Primitive::Triangles: {
                    const Face& f = mesh.FaceArray[items[i]];
                    add(f.a), add(f.b), add(f.c);
                    break;
                }
                case Primitive::Edges: {
                    const Edge e = mesh.EdgeList[items[i]];
                    add(EdgeFirst(e)), add(EdgeSecond(e));
                    break;
                }
                case Primitive::Vertices: add(items[i]); break;
            }
        }
    });
    if (lo > hi) return {0, 0};
    return {static_cast<uint16_t>(std::clamp(lo - 2, 0, width)), static_cast<uint16_t>(std::clamp(hi + 3, 0, width))};
}

// Full-width bands of a few rows, taken in turn by whichever thread is
// free, each clearing, painting and drawing its own rows only. Every step
// before them (projection, the vertices' values, binning) runs in the same
// waking of the threads, as phases.
Bounds TiledFrame(const FrameWork& w) {
    const Mesh& mesh = w.mesh;
    const ModeRecord& mode = w.mode;
    const ViewTargets& t = w.t;
    const int width = t.width, height = t.height;
    FrameScratch& scratch = w.scratch;
    FaceBins& bins = scratch.bins;

    const uint32_t vertices = mesh.VertexCount;
    const int vertexItems =
        static_cast<int>(std::clamp<uint32_t>((vertices + VerticesPerItem - 1) / VerticesPerItem, 1, MaxVertexItems));
    const uint32_t vertexChunk = (vertices + vertexItems - 1) / vertexItems;
    // Faces, or the edges or vertices of the line and point modes.
    const uint32_t binned = PrimitiveCount(mesh, mode.primitive);
    const int faceItems =
        static_cast<int>(std::clamp<uint32_t>((binned + FacesPerItem - 1) / FacesPerItem, 1, MaxFaceItems));
    const int tileRows = TileRows(w.pool.Workers());
    StartBinning(bins, binned, vertices, tileRows, height, faceItems);
    scratch.vertices.resize(vertices);
    // The cast shadows are binned too, by the rows of their shadow points.
    FaceBins& shadowBins = scratch.shadowBins;
    if (mode.spotLightScene) {
        scratch.shadowPoints.resize(vertices);
        StartBinning(shadowBins, mesh.FaceCount, vertices, tileRows, height, faceItems);
    }
    w.in.vertices = scratch.vertices.data();
    if (mode.primitive == Primitive::Edges) {
        scratch.lineEnds.resize(vertices);
        w.in.lineEnds = scratch.lineEnds.data();
    }
    if (mode.primitive == Primitive::Vertices) {
        scratch.nodes.resize(vertices);
        w.in.nodes = scratch.nodes.data();
    }
    Bounds bounds[MaxVertexItems];

    const bool drag = w.request.drag.count > 0;
    auto transform = [&](uint32_t first, uint32_t end) {
        w.Transform(first, end);
        if (!mode.spotLightScene) return;
        const Vec3* screen = t.vertices->ScreenVertices.data();
        for (uint32_t v = first; v < end; ++v) {
            scratch.shadowPoints[v] =
                ShadowPoint(screen[v], w.maps.SpotLightPosition, w.maps.ShadowPlane, t.centreX, t.centreY);
            shadowBins.vertexBands[v] = VertexBand(shadowBins, PointRow(scratch.shadowPoints[v]));
        }
    };

    // What the bands read of each vertex, and the band of its row as the
    // walks round it.
    auto prepare = [&](uint32_t first, uint32_t end) {
        int16_t* band = bins.vertexBands.data();
        switch (mode.primitive) {
            case Primitive::Triangles:
                PrepareVertices(w.in, first, end, scratch.vertices.data());
                for (uint32_t v = first; v < end; ++v)
                    band[v] = VertexBand(bins, PointRow(scratch.vertices[v].point));
                break;
            case Primitive::Edges:
                PrepareLineEnds(w.in, first, end, scratch.lineEnds.data());
                for (uint32_t v = first; v < end; ++v) band[v] = VertexBand(bins, scratch.lineEnds[v].y);
                break;
            case Primitive::Vertices:
                // A vertex off the view goes to no band.
                PrepareNodes(w.in, first, end, scratch.nodes.data());
                for (uint32_t v = first; v < end; ++v)
                    band[v] = scratch.nodes[v] == NoNode ? -1 : VertexBand(bins, PointRow(scratch.nodes[v]));
                break;
        }
    };
    auto column = [&](uint32_t v) -> int {
        switch (mode.primitive) {
            case Primitive::Edges: return scratch.lineEnds[v].x;
            case Primitive::Vertices: return PointColumn(scratch.nodes[v]);
            case Primitive::Triangles: break;
        }
        return PointColumn(scratch.vertices[v].point);
    };

    auto tileBand = [&](int tile) {
        const uint16_t top = static_cast<uint16_t>(tile * tileRows);
        return ScreenBand{top, static_cast<uint16_t>(std::min<int>(top + tileRows, height)), 0,
                          static_cast<uint16_t>(width)};
    };

    enum Phase { Project, Drag, Prepare, Bin, Shadow, Draw, Phases };
    int items[Phases] = {};
    // A drag moves vertices anywhere in the mesh, so it waits for all of
    // them to be projected; otherwise a chunk is projected with the rest of
    // its work.
    items[Project] = drag ? vertexItems : 0;
    items[Drag] = drag ? 1 : 0;
    items[Prepare] = vertexItems;
    items[Bin] = faceItems;
    items[Shadow] = mode.spotLightScene ? shadowBins.bands : 0;
    items[Draw] = bins.bands;
    // Where the last frame drew in bands of these rows, each band clears
    // only the columns it drew in, and records them for the next frame.
    ViewClear* clear = t.memory ? &t.memory->clear : nullptr;
    const size_t tiles = static_cast<size_t>(bins.bands);
    const bool bandsKnown = clear && w.partial && clear->bandRows == tileRows && clear->bandLeft.size() == tiles &&
                            clear->bandRight.size() == tiles;
    if (clear) {
        clear->bandLeft.resize(tiles);
        clear->bandRight.resize(tiles);
    }
    // The object turns little from one frame to the next, so last frame's
    // times foretell this one's.
    if (scratch.bandCost.size() != static_cast<size_t>(bins.bands)) scratch.bandCost.assign(bins.bands, 0.0f);
    scratch.bandOrder.resize(bins.bands);
    for (int k = 0; k < bins.bands; ++k) scratch.bandOrder[k] = static_cast<uint16_t>(k);
    std::stable_sort(scratch.bandOrder.begin(), scratch.bandOrder.end(),
                     [&](uint16_t a, uint16_t b) { return scratch.bandCost[a] > scratch.bandCost[b]; });
    const bool deferred = DefersLighting(mode);
    if (deferred && scratch.shade.size() < static_cast<size_t>(w.pool.Slots())) scratch.shade.resize(w.pool.Slots());
    float depthClear;
    std::memcpy(&depthClear, &w.depthClear, sizeof depthClear);
    w.pool.RunPhasesOnSlots(items, Phases, [&](int phase, int item, int slot) {
        const uint32_t first = std::min(vertices, item * vertexChunk);
        const uint32_t end = std::min(vertices, first + vertexChunk);
        switch (phase) {
            case Project: transform(first, end); break;
            case Drag: ApplyFrameDrag(w.request.drag, t.vertices->ScreenVertices.data(), vertices); break;
            case Prepare:
                if (!drag) transform(first, end);
                bounds[item] = w.Centre(first, end);
                prepare(first, end);
                break;
            case Bin:
                BinChunk(bins, mesh, item, mode.primitive);
                if (mode.spotLightScene) BinChunk(shadowBins, mesh, item);
                break;
            case Shadow: {
                const ScreenBand band = tileBand(item);
                w.ClearBand(band);
                w.ShadowBand(band, scratch.shadowPoints, &shadowBins, item);
                break;
            }
            default: {
                const int tile = scratch.bandOrder[item];
                const auto began = std::chrono::steady_clock::now();
                const ScreenBand band = tileBand(tile);
                if (!mode.spotLightScene) {
                    if (bandsKnown)
                        w.ClearBand(band, clear->bandLeft[tile], clear->bandRight[tile]);
                    else
                        w.ClearBand(band);
                }
                ShadeBuffer* shade = deferred ? &scratch.shade[slot] : nullptr;
                if (shade) shade->Start(band.ymin, band.ymax - band.ymin, width, depthClear);
                ForBandFaces(bins, tile, [&](const uint32_t* faces, uint32_t count) {
                    DispatchFaceList(w.in, band, faces, count, shade);
                });
                if (shade) ResolveBand(w.in, band, *shade);
                if (clear) {
                    const ColumnSpan drawn = BandColumns(bins, tile, mesh, mode.primitive, column, width);
                    clear->bandLeft[tile] = drawn.left;
                    clear->bandRight[tile] = drawn.right;
                }
                scratch.bandCost[tile] = std::chrono::duration<float>(std::chrono::steady_clock::now() - began).count();
                break;
            }
        }
    });
    Bounds drawn;
    for (int i = 0; i < vertexItems; ++i) drawn.Merge(bounds[i]);
    return drawn;
}

}  // namespace

FrameResult FrameDriver(const FrameRequest& request, const ViewTargets& t, const Mesh& object, const Maps& maps,
                        WorkerPool& pool) {
    const int width = t.width, height = t.height;
    FrameVertices& frame = *t.vertices;
    // Without room for this frame's vertices the view shows no object
    // rather than reading past the arrays.
    static const Mesh NoObject;
    const Mesh& mesh = ReserveFrameVertices(frame, object.VertexCount) ? object : NoObject;
    const ModeRecord& mode = ModeInfo(request.mode);
    const size_t pixels = static_cast<size_t>(width) * height;

    // Image and depth. In the modes drawn by workers each worker clears its
    // own band instead: the bands cut the view without overlap (the view's
    // sides are even), so the picture is the same and the clear runs in
    // parallel.
    const bool blur = request.motionBlur;
    // The point mode's frame is little more than its clears and its
    // projection: on fewer threads than this, sorting the vertices into
    // bands costs more than sharing them out saves, and it is drawn as the
    // fixed sets draw it.
    constexpr int PointBandThreads = 4;
    const bool tiled = pool.Tiled() && !(mode.primitive == Primitive::Vertices && pool.Workers() < PointBandThreads);
    const bool workersClear = tiled || mode.workers != WorkerSet::MainThread;
    const uint32_t depthClear = DepthClear(mode.depth);
    // Where the last frame drew nothing the view is still clear; the
    // spot-light scene paints every pixel anyway.
    ViewClear* clear = t.memory ? &t.memory->clear : nullptr;
    const bool partial = clear && clear->known && clear->depth == mode.depth && !blur && !mode.spotLightScene;
    const PixelRect dirty = partial ? PixelRect{clear->x0, clear->y0, clear->x1, clear->y1}
                                    : PixelRect{0, 0, width, height};
    if (blur)
        MotionBlur(t.ViewImage, width, height);
    else if (!workersClear)
        ClearRect(t.ViewImage, width, dirty, 0);
    if (!workersClear) ClearRect(t.DepthBuffer, width, dirty, depthClear);

    FrameResult result;
    result.rotation = RotationFromAngles(request.AngleX, request.AngleY, request.AngleZ);
    result.scaled = result.rotation;
    ScaleMatrix(result.scaled, request.ViewScale);
    FrameInputs in{&mode, &mesh, &frame, &maps, t.ViewImage, t.DepthBuffer, width, height};
    FrameScratch ownScratch;
    FrameScratch& scratch = t.memory ? t.memory->scratch : ownScratch;
    const FrameWork work{request, t, mesh, maps, mode, pool, scratch, result, in, dirty, partial, blur, depthClear};
    const Bounds drawn = tiled ? TiledFrame(work) : FixedFrame(work);

    if (clear) {
        const FrameOverlays& o = request.overlays;
        const bool overlays = o.textureArea || o.net.indexCount || o.segmentOutline;
        ViewClear& c = *clear;
        c.known = !(blur || mode.spotLightScene || overlays || drawn.unknown);
        c.depth = mode.depth;
        const PixelRect r = drawn.Rect(width, height);
        c.x0 = r.x0, c.y0 = r.y0, c.x1 = r.x1, c.y1 = r.y1;
        // The bands' columns were recorded as they were drawn.
        c.bandRows = c.known && tiled ? TileRows(pool.Workers()) : 0;
    }

    // Overlays, over the finished object.
    // Handles of earlier frames must not be picked where none is drawn now.
    if (request.overlays.textureArea) ResetPickBuffer(*t.PickBuffer, pixels);
    if (request.overlays.net.indexCount) DrawControlNet(t, result.scaled, request.overlays.net);
    if (request.overlays.textureArea) DrawTextureArea(t, request.overlays.TextureArea);
    if (request.overlays.segmentOutline) {
        const FrameOverlays& o = request.overlays;
        const DrawContext target{t.ViewImage, width, 0x0000FF00};
        DrawSegmentRectangle(target, frame.ScreenVertices.data(), o.segmentFirst, o.segmentCount, mesh.VertexCount,
                             o.SegmentLimit[0], o.SegmentLimit[1]);
    }
    return result;
}
