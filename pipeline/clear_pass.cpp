#include <immintrin.h>

#include <algorithm>

#include "pipeline/frame_state.h"
#include "pipeline/passes.h"
#include "raster/fill.h"

namespace {

void ClearRect(uint32_t* image, int width, const PixelRect& r, uint32_t value) {
    if (r.x0 == 0 && r.x1 == width) {
        Fill32(image + static_cast<size_t>(r.y0) * width, static_cast<size_t>(r.y1 - r.y0) * width, value);
        return;
    }
    for (int y = r.y0; y < r.y1; ++y) Fill32(image + static_cast<size_t>(y) * width + r.x0, r.x1 - r.x0, value);
}

// Where the last frame drew nothing the view is still clear; the
// spot-light scene paints every pixel anyway. Where the bands cut the view
// without overlap (its sides are even) each clears its own rows, in
// parallel and with the same picture.
int Plan(FrameState& s) {
    const ViewTargets& t = s.t;
    const ModeRecord& mode = s.mode;
    s.blur = s.request.motionBlur;
    s.workersClear = s.tiled || mode.workers != WorkerSet::MainThread;
    s.depthClear = DepthClear(mode.depth);
    const ViewClear* record = s.record;
    s.partial = record && record->known && record->depth == mode.depth && !s.blur && !mode.spotLightScene;
    s.dirty = s.partial ? PixelRect{record->x0, record->y0, record->x1, record->y1} : PixelRect{0, 0, t.width, t.height};
    if (s.blur)
        MotionBlur(t.ViewImage, t.width, t.height);
    else if (!s.workersClear)
        ClearRect(t.ViewImage, t.width, s.dirty, 0);
    if (!s.workersClear) ClearRect(t.DepthBuffer, t.width, s.dirty, s.depthClear);

    // Where the last frame drew in bands of these rows, each band clears
    // only the columns it drew in, and records them for the next frame.
    s.bandsKnown = false;
    if (s.tiled && s.record) {
        ViewClear& r = *s.record;
        const size_t tiles = static_cast<size_t>(s.bands);
        s.bandsKnown = s.partial && r.bandRows == s.tileRows && r.bandColumns == s.tileColumns &&
                       r.bandLeft.size() == tiles && r.bandRight.size() == tiles;
        r.bandLeft.resize(tiles);
        r.bandRight.resize(tiles);
    }
    return s.workersClear ? s.bands : 0;
}

void Item(FrameState& s, int item, int) {
    const ScreenBand band = s.Band(item);
    if (!s.bandsKnown) {
        ClearBand(s, band);
        return;
    }
    const int tile = s.Tile(item);
    ClearBand(s, band, s.record->bandLeft[tile], s.record->bandRight[tile]);
}

// A tile clears what the last frame drew: nothing of this frame is read.
bool Chained(const FrameState&) { return true; }

}  // namespace

const Pass pass::Clear = {"clear", Grain::Bands, false, Plan, Item, 0, Chained};

void ClearBand(const FrameState& s, const ScreenBand& band, int left, int right) {
    const PixelRect& dirty = s.dirty;
    const PixelRect r{std::max({int{band.xmin}, dirty.x0, left}), std::max<int>(band.ymin, dirty.y0),
                      std::min({int{band.xmax}, dirty.x1, right}), std::min<int>(band.ymax, dirty.y1)};
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    if (!s.blur) ClearRect(s.t.ViewImage, s.t.width, r, 0);
    ClearRect(s.t.DepthBuffer, s.t.width, r, s.depthClear);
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
