// Render workers: threads that stay for the whole run and draw parts of
// the view in parallel. The picture never depends on how many there are or
// which part each one takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "pipeline/face_bins.h"
#include "raster/raster.h"

// What the bands of a frame share, prepared once before they start; kept
// between frames so that its memory lasts.
struct FrameScratch {
    FaceBins bins;
    std::vector<VertexSetup> vertices;
};

// The fixed worker sets: two halves or four quarters of the view.
constexpr int MaxWorkers = 4;
// Beyond this many threads the frame stops getting faster.
constexpr int MaxPoolWorkers = 64;

// The processors this process may run on, capped for drawing.
int DefaultWorkerCount();

class WorkerPool {
public:
    // `workers` threads draw at once, the caller's included; 0 takes
    // DefaultWorkerCount().
    explicit WorkerPool(int workers = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Workers() const { return workers_; }
    // Whether frames are cut into many small bands for whoever is free, or
    // into the fixed halves and quarters.
    bool Tiled() const { return tiled_; }
    void SetTiled(bool tiled) { tiled_ = tiled; }
    FrameScratch& Scratch() { return scratch_; }

    // Runs job(0) .. job(count - 1), count <= MaxWorkers, each on a thread of
    // its own, and returns when all have ended. A share whose thread cannot
    // be started is run here.
    void RunWorkers(int count, const std::function<void(int)>& job);

    // Runs job(i) once for every i in [0, items), the items taken in order
    // from a shared counter by the pool's threads and the caller, at most
    // `threads` of them (0: all).
    void ParallelFor(int items, const std::function<void(int)>& job, int threads = 0);

private:
    void Start();
    void Loop(int thread);
    // Wakes the first `participants` threads for the current task and
    // waits until they have finished it.
    void Dispatch(int participants);

    int workers_;
    bool tiled_ = true;
    FrameScratch scratch_;
    std::vector<std::thread> threads_;
    bool started_ = false;

    // The task, written only while no thread works on it.
    const std::function<void(int)>* job_ = nullptr;
    int items_ = 0;
    bool fixedShares_ = false;

    // Generation count above the low byte, the threads taking part in it in
    // the low byte: a thread learns whether it is wanted without touching
    // the task of a generation it has no part in.
    std::atomic<uint32_t> signal_{0};
    std::atomic<int> next_{0};
    std::atomic<int> pending_{0};
    std::atomic<bool> stopping_{false};
};
