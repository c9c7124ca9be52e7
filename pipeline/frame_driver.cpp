#include "pipeline/frame_driver.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "maps/maps.h"
#include "pipeline/face_bins.h"
#include "pipeline/overlays.h"
#include "pipeline/workers.h"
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

Matrix3 RotationFromAngles(int32_t angleX, int32_t angleY, int32_t angleZ) {
    // Sines in extended precision, stored as floats; z, y, x as A, B, C.
    const long double step = 6.283185307179586476925286766559L / 256.0L;
    auto s = [&](int32_t a) { return static_cast<float>(std::sin(step * a)); };
    auto c = [&](int32_t a) { return static_cast<float>(std::cos(step * a)); };
    return BuildRotationMatrix(s(angleZ), c(angleZ), s(angleY), c(angleY), s(angleX), c(angleX));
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

void ApplyFrameDrag(const FrameDrag& drag, Vec3* screen, size_t count) {
    for (size_t i = 0; i < drag.count; ++i) {
        if (drag.vertices[i] >= count) continue;
        screen[drag.vertices[i]].x += drag.dx;
        screen[drag.vertices[i]].y += drag.dy;
    }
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
    ViewClear Rect(DepthFormat depth, int width, int height) const {
        if (unknown) return {};
        if (x0 > x1) return {true, depth, 0, 0, 0, 0};
        auto at = [](float v, int limit) {
            return static_cast<int>(std::clamp(static_cast<double>(v), -4.0, static_cast<double>(limit) + 4.0));
        };
        return {true, depth, std::max(0, at(x0, width) - 2), std::max(0, at(y0, height) - 2),
                std::min(width, at(x1, width) + 3), std::min(height, at(y1, height) + 3)};
    }
};

void ClearRect(uint32_t* image, int width, const ViewClear& r, uint32_t value) {
    if (r.x0 == 0 && r.x1 == width) {
        Fill32(image + static_cast<size_t>(r.y0) * width, static_cast<size_t>(r.y1 - r.y0) * width, value);
        return;
    }
    for (int y = r.y0; y < r.y1; ++y) Fill32(image + static_cast<size_t>(y) * width + r.x0, r.x1 - r.x0, value);
}

// Rows of the bands that free threads take in turn: small enough to share
// out evenly, large enough that a face rarely spans many.
constexpr int TileRows = 16;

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
    // Triangles can be cut into any bands; lines and points keep the
    // mode's own worker set.
    const bool tiled = pool.Tiled() && mode.primitive == Primitive::Triangles;
    const bool workersClear = tiled || mode.workers != WorkerSet::MainThread;
    const uint32_t depthClear = DepthClear(mode.depth);
    // Where the last frame drew nothing the view is still clear; the
    // spot-light scene paints every pixel anyway.
    const ViewClear whole{true, mode.depth, 0, 0, width, height};
    const bool partial = t.clear && t.clear->known && t.clear->depth == mode.depth && !blur && !mode.spotLightScene;
    const ViewClear dirty = partial ? *t.clear : whole;
    if (blur)
        MotionBlur(t.ViewImage, width, height);
    else if (!workersClear)
        ClearRect(t.ViewImage, width, dirty, 0);
    if (!workersClear) ClearRect(t.DepthBuffer, width, dirty, depthClear);
    auto clearBand = [&](const ScreenBand& band) {
        const ViewClear r{true, mode.depth, std::max<int>(band.xmin, dirty.x0), std::max<int>(band.ymin, dirty.y0),
                          std::min<int>(band.xmax, dirty.x1), std::min<int>(band.ymax, dirty.y1)};
        if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
        if (!blur) ClearRect(t.ViewImage, width, r, 0);
        ClearRect(t.DepthBuffer, width, r, depthClear);
    };

    // Rotate and project; the centre comes after the shadow pass.
    FrameResult result;
    result.rotation = RotationFromAngles(request.AngleX, request.AngleY, request.AngleZ);
    result.scaled = result.rotation;
    ScaleMatrix(result.scaled, request.ViewScale);
    ForVertexChunks(pool, mesh.VertexCount, [&](uint32_t first, uint32_t end) {
        TransformVectors(result.scaled, mesh.VertexArray.data() + first, frame.ScreenVertices.data() + first, end - first);
        TransformVectors(result.rotation, mesh.VertexNormals.data() + first, frame.RotatedNormals.data() + first,
                         end - first);
    });

    // The spot-light mode's background and then its cast shadow, from the
    // centre-free positions, each band in its own rows.
    std::vector<PackedPoint> shadowPoints;
    if (mode.spotLightScene)
        shadowPoints = ShadowPoints(mesh, frame, maps.SpotLightPosition, maps.ShadowPlane, t.centreX, t.centreY);
    auto shadowBand = [&](const ScreenBand& band) {
        PaintBackground(t.ViewImage, t.DepthBuffer, width, height, maps, band);
        const size_t first = static_cast<size_t>(band.ymin) * width;
        std::memset(t.ShadowMask + first, 0, static_cast<size_t>(band.ymax - band.ymin) * width);
        const ShadowTarget shadow{t.ViewImage, t.ShadowMask, width, height, band.ymin, band.ymax};
        ShadowPass(mesh, shadowPoints, shadow);
    };
    if (mode.spotLightScene && !tiled) {
        pool.RunWorkers(WorkerCount(mode.workers), [&](int worker) {
            const ScreenBand band = WorkerBand(mode.workers, worker, width, height);
            clearBand(band);
            shadowBand(band);
        });
    }

    // A mesh-editing drag in progress shows where the selection would go.
    ApplyFrameDrag(request.drag, frame.ScreenVertices.data(), mesh.VertexCount);

    // The centre, as floats: the positions are view pixels from here on.
    // Their bounds, kept per chunk, bound every pixel the object can reach.
    const float cx = static_cast<float>(t.centreX), cy = static_cast<float>(t.centreY);
    constexpr int MaxBoundChunks = 65536 / VertexChunk;
    Bounds bounds[MaxBoundChunks];
    ForVertexChunks(pool, mesh.VertexCount, [&](uint32_t first, uint32_t end) {
        Bounds& b = bounds[std::min<uint32_t>(first / VertexChunk, MaxBoundChunks - 1)];
        Bounds local;
        for (uint32_t i = first; i < end; ++i) {
            Vec3& p = frame.ScreenVertices[i];
            p.x += cx;
            p.y += cy;
            local.Add(p);
        }
        b.Merge(local);
    });
    Bounds drawn;
    for (const Bounds& b : bounds) drawn.Merge(b);

    FrameInputs in{&mode, &mesh, &frame, &maps, t.ViewImage, t.DepthBuffer, width, height};
    if (tiled) {
        // Full-width bands of a few rows, taken in turn by whichever thread
        // is free: each band clears, paints and draws its own rows only.
        FrameScratch& scratch = pool.Scratch();
        FaceBins& bins = scratch.bins;
        BinFaces(mesh, frame.ScreenVertices.data(), TileRows, height, bins, pool);
        // Every vertex's values once, rather than once for each face and
        // band that meets it.
        scratch.vertices.resize(mesh.VertexCount);
        // Rounding and map look-ups cost enough a vertex to share out even
        // small meshes.
        ForVertexChunks(
            pool, mesh.VertexCount,
            [&](uint32_t first, uint32_t end) { PrepareVertices(in, first, end, scratch.vertices.data()); }, 512);
        in.vertices = scratch.vertices.data();
        if (mode.spotLightScene) {
            // The background and the shadow walk the whole view and every
            // face for each band: one band a thread, then the faces.
            const int bands = pool.Workers();
            pool.ParallelFor(bands, [&](int k) {
                const ScreenBand band{static_cast<uint16_t>(height * k / bands),
                                      static_cast<uint16_t>(height * (k + 1) / bands), 0, static_cast<uint16_t>(width)};
                clearBand(band);
                shadowBand(band);
            });
        }
        pool.ParallelFor(bins.bands, [&](int tile) {
            const uint16_t top = static_cast<uint16_t>(tile * TileRows);
            const uint16_t bottom = static_cast<uint16_t>(std::min<int>(top + TileRows, height));
            const ScreenBand band{top, bottom, 0, static_cast<uint16_t>(width)};
            if (!mode.spotLightScene) clearBand(band);
            DispatchFaceList(in, band, bins.faces.data() + bins.first[tile], bins.first[tile + 1] - bins.first[tile]);
        });
    } else {
        auto work = [&](int worker) {
            if (workersClear && !mode.spotLightScene) clearBand(WorkerBand(mode.workers, worker, width, height));
            DispatchFaces(in, worker);
        };
        if (mode.workers == WorkerSet::MainThread)
            work(0);
        else
            pool.RunWorkers(WorkerCount(mode.workers), work);
    }

    if (t.clear) {
        const FrameOverlays& o = request.overlays;
        const bool overlays = o.textureArea || o.net.indexCount || o.segmentOutline;
        *t.clear = blur || mode.spotLightScene || overlays ? ViewClear{} : drawn.Rect(mode.depth, width, height);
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
