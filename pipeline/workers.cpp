/*
 * Keeps threads asleep on one atomic word and gives them one task at a time. A caller writes the
 * task's fields, Dispatch publishes them through signal_, and each thread's Loop reads from that
 * word whether it takes part. Participants count pending_ down and the caller waits for zero, so
 * the job, held by pointer, outlives its use. The fields have no lock: tasks must not overlap.
 */
#include "pipeline/workers.h"

#include <algorithm>
#include <system_error>

#include "platform/platform.h"

// More than 16 bands of a 980-row view leave each thread too little work to
// pay for waking it.
constexpr int DefaultWorkerCap = 16;

int DefaultWorkerCount() { return std::clamp(platform::AvailableProcessors(), 1, DefaultWorkerCap); }

// The upper clamp keeps the participant count within signal_'s low byte.
WorkerPool::WorkerPool(int workers)
    : workers_(std::clamp(workers > 0 ? workers : DefaultWorkerCount(), 1, MaxPoolWorkers)) {}

WorkerPool::~WorkerPool() {
    stopping_.store(true);
    // The word must change, or sleeping threads would not leave their wait; stopping_ is set first
    // so that they see it.
    signal_.fetch_add(1u << 8);
    signal_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::Start() {
    started_ = true;
    // The fixed sets need their own threads even where fewer draw at once.
    const int threads = std::max(workers_ - 1, MaxWorkers);
    for (int t = 0; t < threads; ++t) {
        try {
            threads_.emplace_back([this, t] { Loop(t); });
        } catch (const std::system_error&) {
            // The threads already started are kept; RunWorkers and ParallelFor make do with fewer.
            break;
        }
    }
}

void WorkerPool::Loop(int thread) {
    // From the value before any task: a thread that starts late still sees the first.
    uint32_t seen = 0;
    for (;;) {
        signal_.wait(seen, std::memory_order_acquire);
        const uint32_t now = signal_.load(std::memory_order_acquire);
        if (stopping_.load()) return;
        if (now == seen) continue;
        seen = now;
        if (thread >= static_cast<int>(now & 0xFF)) continue;
        if (fixedShares_) {
            (*job_)(thread);
        } else {
            for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < items_;) (*job_)(i);
        }
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
    }
}

void WorkerPool::Dispatch(int participants) {
    pending_.store(participants, std::memory_order_relaxed);
    const uint32_t generation = (signal_.load(std::memory_order_relaxed) >> 8) + 1;
    // Generation 5 with 3 participants is stored as 1283. The release makes the task and pending_
    // visible to the threads that read it.
    signal_.store((generation << 8) | static_cast<uint32_t>(participants), std::memory_order_release);
    signal_.notify_all();
}

void WorkerPool::RunWorkers(int count, const std::function<void(int)>& job) {
    if (!started_) Start();
    // With 3 threads for 4 shares, the caller runs share 3 itself.
    const int running = std::min<int>(count, static_cast<int>(threads_.size()));
    job_ = &job;
    fixedShares_ = true;
    Dispatch(running);
    for (int w = running; w < count; ++w) job(w);
    for (int p; (p = pending_.load(std::memory_order_acquire)) != 0;) pending_.wait(p, std::memory_order_acquire);
}

void WorkerPool::ParallelFor(int items, const std::function<void(int)>& job, int threads) {
    if (items <= 0) return;
    if (!started_) Start();
    const int limit = threads > 0 ? std::min(threads, workers_) : workers_;
    // The caller works too: 3 items on a pool of 8 need only 2 helpers.
    const int helpers = std::min({limit - 1, items - 1, static_cast<int>(threads_.size())});
    if (helpers <= 0) {
        for (int i = 0; i < items; ++i) job(i);
        return;
    }
    job_ = &job;
    items_ = items;
    fixedShares_ = false;
    next_.store(0, std::memory_order_relaxed);
    Dispatch(helpers);
    for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < items;) job(i);
    // The counter has run out, but helpers may still be inside their last items.
    for (int p; (p = pending_.load(std::memory_order_acquire)) != 0;) pending_.wait(p, std::memory_order_acquire);
}
