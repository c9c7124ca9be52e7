// The worker pool under the thread sanitizer: phases of changing sizes,
// fixed shares and capped loops one after another, as frames use them, so
// that a thread woken late or a task published too early shows as a race;
// and chained phases, whose items wait for the earlier items they read.
//   make tsan
#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/workers.h"

namespace platform {
int AvailableProcessors() { return 8; }
}  // namespace platform

int main() {
    for (int workers : {2, 5, 9}) {
        WorkerPool pool(workers);
        std::vector<int> data(1000);
        for (int round = 0; round < 3000; ++round) {
            const int items[3] = {round % 7, 1 + round % 5, 13};
            std::atomic<int> counted{0};
            std::vector<int> sums(13);
            pool.RunPhases(items, 3, [&](int phase, int i) {
                if (phase == 0) {
                    data[i] = round + i;
                } else if (phase == 1) {
                    counted++;
                } else {
                    int sum = 0;
                    for (int k = 0; k < items[0]; ++k) sum += data[k];
                    sums[i] = sum + counted.load();
                }
            });
            int expected = items[1];
            for (int k = 0; k < items[0]; ++k) expected += round + k;
            for (int s : sums)
                if (s != expected) {
                    std::printf("round %d: a phase ran before the one before it had ended\n", round);
                    return 1;
                }
            // A chained phase: each item waits for the one item it reads.
            const int chained[2] = {1 + round % 6, 9};
            std::atomic<bool> done[6] = {};
            std::vector<int> read(9);
            pool.RunPhasesOnSlots(chained, 2, [&](int phase, int i, int) {
                if (phase == 0) {
                    data[200 + i] = round * 7 + i;
                    done[i].store(true, std::memory_order_release);
                    return;
                }
                const int from = i % chained[0];
                AwaitRunning([&] { return done[from].load(std::memory_order_acquire); });
                read[i] = data[200 + from];
            }, 0, 1u << 1);
            for (int i = 0; i < 9; ++i)
                if (read[i] != round * 7 + i % chained[0]) {
                    std::printf("round %d: a chained item read before what it waited for\n", round);
                    return 1;
                }
            if (round % 10 == 0) {
                std::atomic<int> runs[MaxWorkers] = {};
                pool.RunWorkers(MaxWorkers, [&](int w) {
                    runs[w]++;
                    data[w] = w;
                });
                for (auto& r : runs)
                    if (r != 1) {
                        std::printf("round %d: a share did not run once\n", round);
                        return 1;
                    }
            }
            if (round % 3 == 0) pool.ParallelFor(3 + round % 40, [&](int i) { data[100 + i] = i; }, round % 3);
        }
    }
    std::printf("pool stress: no fault\n");
    return 0;
}
