// The frame's scheduler: passes that cut the frame alike share items (a
// band's resolve must find the shade buffer its draw filled, on the same
// slot), later phases start only after earlier ones end, and a pass that
// waits sees every earlier item done.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "pipeline/frame_state.h"
#include "pipeline/scheduler.h"
#include "platform/workers.h"

namespace {

struct ItemRun {
    int pass, item, slot;
};

std::mutex runsLock;
std::vector<ItemRun> runs;
std::atomic<int> finished{0};
int finishedBeforeWait = -1;

template <int Pass>
void Record(FrameState&, int item, int slot) {
    {
        std::lock_guard<std::mutex> hold(runsLock);
        runs.push_back({Pass, item, slot});
    }
    finished++;
}

constexpr int Bands = 24, Chunks = 5;

const Pass Draw = {"draw", Grain::Bands, false, [](FrameState&) { return Bands; }, Record<0>, 0, nullptr};
const Pass Resolve = {"resolve", Grain::Bands, false, [](FrameState&) { return Bands; }, Record<1>, 0, nullptr};
const Pass Bin = {"bin", Grain::Chunks, false, [](FrameState&) { return Chunks; }, Record<2>, 0, nullptr};
const Pass Nothing = {"nothing", Grain::Bands, false, [](FrameState&) { return 0; }, Record<3>, 0, nullptr};
const Pass Waits = {"waits", Grain::Bands, true,
                    [](FrameState&) {
                        finishedBeforeWait = finished.load();
                        return 0;
                    },
                    nullptr, 0, nullptr};

}  // namespace

TEST(Scheduler, PassesCutAlikeShareItemsAndPhasesKeepTheirOrder) {
    auto app = std::make_unique<AppState>();
    app->view.geometry = ComputeViewGeometry(800, 600);
    ASSERT_TRUE(ReserveViewBuffers(app->view.buffers, app->view.geometry));
    for (int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        WorkerPool pool(workers);
        const FrameRequest request = RequestFrame(*app);
        const ViewTargets targets = ViewTargetsOf(app->view);
        FrameState s(request, targets, app->scene.mesh, app->scene.maps, pool);
        runs.clear();
        finished = 0;
        const Pass* list[] = {&Draw, &Nothing, &Resolve, &Bin, &Waits};
        RunPasses(s, list, 5);

        ASSERT_EQ(runs.size(), static_cast<size_t>(2 * Bands + Chunks));
        EXPECT_EQ(finishedBeforeWait, 2 * Bands + Chunks);
        // Each band's resolve follows its own draw on the same slot, before
        // that slot takes anything else.
        std::vector<ItemRun> lastOnSlot(pool.Slots(), ItemRun{-1, -1, -1});
        std::vector<int> drawnOn(Bands, -1);
        size_t firstBin = runs.size();
        for (size_t i = 0; i < runs.size(); ++i) {
            const ItemRun& r = runs[i];
            if (r.pass == 2) {
                firstBin = std::min(firstBin, i);
                continue;
            }
            if (r.pass == 0) {
                drawnOn[r.item] = r.slot;
            } else {
                EXPECT_EQ(drawnOn[r.item], r.slot) << "band " << r.item;
                EXPECT_TRUE(lastOnSlot[r.slot].pass == 0 && lastOnSlot[r.slot].item == r.item) << "band " << r.item;
            }
            lastOnSlot[r.slot] = r;
        }
        for (size_t i = firstBin; i < runs.size(); ++i) EXPECT_EQ(runs[i].pass, 2) << "the bins waited for the bands";
    }
}
