#include <cstring>

#include "maps/maps.h"
#include "pipeline/frame_state.h"
#include "pipeline/passes.h"
#include "raster/draw.h"
#include "raster/shadow.h"

namespace {

int Plan(FrameState& s) { return s.mode.spotLightScene ? s.bands : 0; }

// The background and then the cast shadow, from the centre-free positions,
// in the band's rows: of every face, or of those binned to the band by
// their shadows' rows.
void Item(FrameState& s, int item, int) {
    const ViewTargets& t = s.t;
    const ScreenBand band = s.Band(item);
    PaintBackground(t.ViewImage, t.DepthBuffer, t.width, t.height, s.maps, band);
    const size_t first = static_cast<size_t>(band.ymin) * t.width;
    std::memset(t.ShadowMask + first, 0, static_cast<size_t>(band.ymax - band.ymin) * t.width);
    const ShadowTarget shadow{t.ViewImage, t.ShadowMask, t.width, t.height, band.ymin, band.ymax};
    const std::vector<PackedPoint>& points = s.scratch.shadowPoints;
    if (!s.tiled) {
        ShadowPass(s.mesh, points, shadow);
        return;
    }
    ForBandFaces(
        s.scratch.shadowBins, s.Tile(item),
        [&](const uint32_t* faces, uint32_t count) { ShadowPass(s.mesh, points, shadow, faces, count); },
        [&](int chunk) { AwaitDone(s.chunksDone[chunk]); });
}

// A tile reads its chunks' lists as each is binned; a fixed share walks every face.
bool Chained(const FrameState& s) { return s.tiled; }

}  // namespace

const Pass pass::Shadow = {"shadow", Grain::Bands, false, Plan, Item, 0, Chained};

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
