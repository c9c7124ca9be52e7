#include "pipeline/frame_state.h"
#include "pipeline/passes.h"
#include "platform/platform.h"

namespace {

// The view goes to the window image in row blocks: at full screen it is
// the largest copy of a pass.
constexpr int BlockRows = 64;
// A few threads fill the memory bus; more only wait for it.
constexpr int CopyThreads = 4;

int Plan(FrameState& s) {
    const PresentTo& to = s.request.present;
    if (!to.on) return 0;
    s.presentStart = platform::MonotonicSeconds();
    platform::BeginPresent(s.t.width, s.t.height, to.x, to.y);
    return (s.t.height + BlockRows - 1) / BlockRows;
}

void Item(FrameState& s, int block, int) {
    const PresentTo& to = s.request.present;
    platform::PresentRows(s.t.ViewImage, s.t.width, s.t.height, to.x, to.y, block * BlockRows,
                          (block + 1) * BlockRows);
}

}  // namespace

const Pass pass::Present = {"present", Grain::Rows, true, Plan, Item, CopyThreads};
