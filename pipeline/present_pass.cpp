#include <algorithm>

#include "pipeline/frame_state.h"
#include "pipeline/passes.h"
#include "platform/platform.h"

namespace {

// The view goes to the window image in row blocks: at full screen it is
// the largest copy of a pass.
constexpr int BlockRows = 64;
// A few threads fill the memory bus; more only wait for it.
constexpr int CopyThreads = 4;

bool Empty(const PixelRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Where the view is black in the window and in this frame, it has not
// changed: only the rest is sent, which for an object in part of the view
// is a fraction of the copy and of what the window system does with it.
int Plan(FrameState& s) {
    const PresentTo& to = s.request.present;
    if (!to.on) return 0;
    s.presentStart = platform::MonotonicSeconds();
    const int width = s.t.width, height = s.t.height;
    s.presentTop = 0;
    s.presentBottom = height;
    if (!s.t.memory) {
        platform::BeginPresent(width, height, to.x, to.y);
    } else {
        PixelRect drawn;
        const bool known = DrawnRect(s, drawn);
        ViewSent& sent = s.t.memory->sent;
        const PixelRect part = known && sent.known ? Union(drawn, {sent.x0, sent.y0, sent.x1, sent.y1})
                                                   : PixelRect{0, 0, width, height};
        if (platform::BeginPresent(width, height, to.x, to.y, part.x0, part.y0, part.x1, part.y1)) {
            s.presentTop = std::clamp(part.y0, 0, height);
            s.presentBottom = Empty(part) ? s.presentTop : std::clamp(part.y1, s.presentTop, height);
        }
        sent = {known, drawn.x0, drawn.y0, drawn.x1, drawn.y1};
    }
    return (s.presentBottom - s.presentTop + BlockRows - 1) / BlockRows;
}

void Item(FrameState& s, int block, int) {
    const PresentTo& to = s.request.present;
    const int top = s.presentTop + block * BlockRows;
    platform::PresentRows(s.t.ViewImage, s.t.width, s.t.height, to.x, to.y, top,
                          std::min(top + BlockRows, s.presentBottom));
}

}  // namespace

const Pass pass::Present = {"present", Grain::Rows, true, Plan, Item, CopyThreads, nullptr};
