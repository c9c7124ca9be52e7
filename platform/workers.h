// Worker threads that stay for the whole run: the frame's bands, the edit
// overlay and the copies to the window share them. They sit below every
// folder that draws, as the threads they are made of do; what they run
// never depends on how many there are or which one takes an item.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The fixed worker sets: two halves or four quarters of the view.
constexpr int MaxWorkers = 4;
// Beyond this many threads the frame stops getting faster.
constexpr int MaxPoolWorkers = 64;

// The processors this process may run on, capped for drawing.
int DefaultWorkerCount();

// A processor's hint that this thread is polling.
void PausePoll();

// Most phases one RunPhases call can order.
constexpr int MaxPhases = 8;

// Waits for an item of an earlier phase that another thread is running:
// a short spin, then the processor is given up between looks.
template <class Done>
void AwaitRunning(Done&& done) {
    for (int spins = 0; !done(); ++spins) {
        if (spins < 2048)
            PausePoll();
        else
            std::this_thread::yield();
    }
}

class WorkerPool {
public:
    // `workers` threads draw at once, the caller's included; 0 takes
    // DefaultWorkerCount().
    explicit WorkerPool(int workers = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Workers() const { return workers_; }

    // Runs job(0) .. job(count - 1), count <= MaxWorkers, each on a thread of
    // its own, and returns when all have ended. A share whose thread cannot
    // be started is run here.
    void RunWorkers(int count, const std::function<void(int)>& job);

    // Runs job(i) once for every i in [0, items), the items taken in order
    // from a shared counter by the pool's threads and the caller, at most
    // `threads` of them (0: all).
    void ParallelFor(int items, const std::function<void(int)>& job, int threads = 0);

    // Runs job(phase, i) for every i in [0, items[phase]), phase by phase:
    // no item of a phase starts before every item of the phases before it
    // has ended. One waking of the threads serves all the phases.
    void RunPhases(const int* items, int phases, const std::function<void(int, int)>& job, int threads = 0);
    // The same, job(phase, i, slot) told which thread runs it: slots lie in
    // [0, Slots()), and no two items running at once share one. A phase
    // whose bit is set in `chained` does not wait for the one before: its
    // items start as soon as a thread is free, and wait themselves (with
    // AwaitRunning) for the earlier items they read. Those are all taken by
    // then, by threads that are running them.
    void RunPhasesOnSlots(const int* items, int phases, const std::function<void(int, int, int)>& job,
                          int threads = 0, uint32_t chained = 0);
    int Slots() const { return std::max(workers_, MaxWorkers + 1); }

private:
    void Start();
    void Loop(int thread);
    // Publishes a task for `participants` pool threads and rings the first
    // of them; each rings two more, so that the caller pays for two wakings
    // whatever the count.
    void Publish(int participants, bool fixedShares);
    uint32_t NextGeneration();
    void Ring(int thread);
    void RingChildren(int thread, int participants);
    // Takes and runs items of generation `generation` until none is left.
    void RunClaimed(uint32_t generation, int slot);

    int workers_;
    std::vector<std::thread> threads_;
    bool started_ = false;

    // One doorbell a thread, each on a cache line of its own.
    struct alignas(64) Bell {
        std::atomic<uint32_t> rings{0};
    };
    std::unique_ptr<Bell[]> bells_;

    // The generation above bit 32, the pool threads taking part in bits
    // 8..15, bit 0 for fixed shares: a thread reads all three at once.
    std::atomic<uint64_t> task_{0};
    uint32_t generation_ = 0;

    // Fixed shares: the job, and how many threads are still on theirs.
    const std::function<void(int)>* shareJob_ = nullptr;
    std::atomic<int> pending_{0};

    // Claimed items: the generation above bit 40, the item count in bits
    // 20..39 and the next item in bits 0..19, so that a thread woken late
    // cannot take an item of a later generation. The phase table and job
    // are read only by a thread holding an item, so they stay put while read.
    std::atomic<uint64_t> next_{0};
    std::atomic<uint32_t> completed_{0};
    const std::function<void(int, int, int)>* phaseJob_ = nullptr;
    int phaseStart_[MaxPhases + 1] = {};
    uint32_t chained_ = 0;

    std::atomic<bool> stopping_{false};
};
