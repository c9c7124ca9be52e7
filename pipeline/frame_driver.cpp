#include "pipeline/frame_driver.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "maps/maps.h"
#include "pipeline/overlays.h"
#include "pipeline/shadow.h"
#include "pipeline/workers.h"
#include "raster/dispatch.h"
#include "raster/draw.h"
#include "raster/fill.h"
#include "raster/pick_handle.h"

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
    const bool workersClear = mode.workers != WorkerSet::MainThread;
    const uint32_t depthClear = DepthClear(mode.depth);
    if (blur)
        MotionBlur(t.ViewImage, width, height);
    else if (!workersClear)
        Fill32(t.ViewImage, pixels, 0);
    if (!workersClear) Fill32(t.DepthBuffer, pixels, depthClear);
    auto clearBand = [&](const ScreenBand& band) {
        const size_t bandWidth = band.xmax - band.xmin;
        for (int y = band.ymin; y < band.ymax; ++y) {
            const size_t row = static_cast<size_t>(y) * width + band.xmin;
            if (!blur) Fill32(t.ViewImage + row, bandWidth, 0);
            Fill32(t.DepthBuffer + row, bandWidth, depthClear);
        }
    };

    // Rotate and project; the centre comes after the shadow pass.
    FrameResult result;
    result.rotation = RotationFromAngles(request.AngleX, request.AngleY, request.AngleZ);
    result.scaled = result.rotation;
    ScaleMatrix(result.scaled, request.ViewScale);
    TransformVectors(result.scaled, mesh.VertexArray.data(), frame.ScreenVertices.data(), mesh.VertexCount);
    TransformVectors(result.rotation, mesh.VertexNormals.data(), frame.RotatedNormals.data(), mesh.VertexCount);

    // The spot-light mode's background and then its cast shadow, from the
    // centre-free positions, each worker in its half.
    if (mode.spotLightScene) {
        const std::vector<PackedPoint> shadowPoints =
            ShadowPoints(mesh, frame, maps.SpotLightPosition, maps.ShadowPlane, t.centreX, t.centreY);
        pool.RunWorkers(WorkerCount(mode.workers), [&](int worker) {
            const ScreenBand band = WorkerBand(mode.workers, worker, width, height);
            clearBand(band);
            PaintBackground(t.ViewImage, t.DepthBuffer, width, height, maps, band);
            const size_t first = static_cast<size_t>(band.ymin) * width;
            std::memset(t.ShadowMask + first, 0, static_cast<size_t>(band.ymax - band.ymin) * width);
            const ShadowTarget shadow{t.ViewImage, t.ShadowMask, width, height, band.ymin, band.ymax};
            ShadowPass(mesh, shadowPoints, shadow);
        });
    }

    // A mesh-editing drag in progress shows where the selection would go.
    ApplyFrameDrag(request.drag, frame.ScreenVertices.data(), mesh.VertexCount);

    // The centre, as floats: the positions are view pixels from here on.
    const float cx = static_cast<float>(t.centreX), cy = static_cast<float>(t.centreY);
    for (uint32_t i = 0; i < mesh.VertexCount; ++i) {
        frame.ScreenVertices[i].x += cx;
        frame.ScreenVertices[i].y += cy;
    }

    FrameInputs in{&mode, &mesh, &frame, &maps, t.ViewImage, t.DepthBuffer, width, height};
    auto work = [&](int worker) {
        if (workersClear && !mode.spotLightScene) clearBand(WorkerBand(mode.workers, worker, width, height));
        DispatchFaces(in, worker);
    };
    if (mode.workers == WorkerSet::MainThread)
        work(0);
    else
        pool.RunWorkers(WorkerCount(mode.workers), work);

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
