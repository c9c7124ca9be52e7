#include "platform/workers.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/platform.h"

// More than 16 bands of a 980-row view leave each thread too little work to
// pay for waking it.
constexpr int DefaultWorkerCap = 16;

int DefaultWorkerCount() { return std::clamp(platform::AvailableProcessors(), 1, DefaultWorkerCap); }

void PausePoll() { _mm_pause(); }

namespace {

constexpr uint64_t ItemBits = 20;
constexpr uint64_t ItemMask = (uint64_t{1} << ItemBits) - 1;
constexpr int MaxItems = static_cast<int>(ItemMask);

uint64_t ClaimWord(uint32_t generation, uint64_t total, uint64_t next) {
    return static_cast<uint64_t>(generation) << (2 * ItemBits) | total << ItemBits | next;
}

// Frames drawn back to back hand out tasks less than a millisecond apart,
// and a sleeping thread takes 50-200 us to wake (more when it rings others:
// each level of the ringing waits for the one above to wake). A thread
// whose tasks come that close looks for the next for twice the longest of
// its last two waits, so that it is still looking when the next frame
// starts however early its own share of this one ended. Tasks further apart
// (a window redrawn at the display's rate) find it asleep, and cost no
// processor time between them.
using Clock = std::chrono::steady_clock;
constexpr auto CloseTasks = std::chrono::milliseconds(1);
constexpr auto LeastLookFor = std::chrono::microseconds(100);

}  // namespace

WorkerPool::WorkerPool(int workers)
    : workers_(std::clamp(workers > 0 ? workers : DefaultWorkerCount(), 1, MaxPoolWorkers)) {}

WorkerPool::~WorkerPool() {
    stopping_.store(true);
    for (size_t t = 0; t < threads_.size(); ++t) Ring(static_cast<int>(t));
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::Start() {
    started_ = true;
    // The fixed sets need their own threads even where fewer draw at once.
    const int threads = std::max(workers_ - 1, MaxWorkers);
    bells_ = std::make_unique<Bell[]>(threads);
    for (int t = 0; t < threads; ++t) {
        try {
            threads_.emplace_back([this, t] { Loop(t); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

void WorkerPool::Ring(int thread) {
    Bell& bell = bells_[thread];
    bell.rings.fetch_add(1, std::memory_order_release);
    bell.rings.notify_one();
}

// Thread t rings 2t + 2 and 2t + 3, the caller 0 and 1: every thread is
// rung by one whose number is lower.
void WorkerPool::RingChildren(int thread, int participants) {
    for (int child = 2 * thread + 2; child <= 2 * thread + 3 && child < participants; ++child) Ring(child);
}

void WorkerPool::Loop(int thread) {
    Bell& bell = bells_[thread];
    uint32_t rings = 0, seen = 0;
    Clock::time_point lastEnd{};
    Clock::duration lookFor{}, lastWait{};
    for (;;) {
        if (lookFor > Clock::duration::zero()) {
            const Clock::time_point until = Clock::now() + lookFor;
            while (bell.rings.load(std::memory_order_relaxed) == rings && Clock::now() < until)
                for (int i = 0; i < 16; ++i) _mm_pause();
        }
        bell.rings.wait(rings, std::memory_order_acquire);
        rings = bell.rings.load(std::memory_order_acquire);
        if (stopping_.load()) return;
        const uint64_t task = task_.load(std::memory_order_acquire);
        const uint32_t generation = static_cast<uint32_t>(task >> 32);
        const int participants = static_cast<int>((task >> 8) & 0xFF);
        // A late ring from an earlier task, or one this thread has no part in.
        if (generation == seen || thread >= participants) continue;
        seen = generation;
        const Clock::time_point start = Clock::now();
        const Clock::duration wait = start - lastEnd;
        lookFor = wait < CloseTasks ? std::clamp<Clock::duration>(2 * std::max(wait, lastWait), LeastLookFor, CloseTasks)
                                    : Clock::duration::zero();
        lastWait = wait;
        RingChildren(thread, participants);
        if (task & 1) {
            // The caller waits for every share, so the job stays put.
            (*shareJob_)(thread);
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
        } else {
            RunClaimed(generation, thread + 1);
        }
        lastEnd = Clock::now();
    }
}

// Never 0, which a thread has seen before its first task.
uint32_t WorkerPool::NextGeneration() {
    if (++generation_ == 0) ++generation_;
    return generation_;
}

void WorkerPool::Publish(int participants, bool fixedShares) {
    task_.store(static_cast<uint64_t>(generation_) << 32 | static_cast<uint64_t>(participants) << 8 |
                    (fixedShares ? 1u : 0u),
                std::memory_order_release);
    for (int t = 0; t < std::min(participants, 2); ++t) Ring(t);
}

void WorkerPool::RunWorkers(int count, const std::function<void(int)>& job) {
    if (!started_) Start();
    const int running = std::min<int>(count, static_cast<int>(threads_.size()));
    shareJob_ = &job;
    pending_.store(running, std::memory_order_relaxed);
    NextGeneration();
    Publish(running, true);
    for (int w = running; w < count; ++w) job(w);
    for (int p; (p = pending_.load(std::memory_order_acquire)) != 0;) pending_.wait(p, std::memory_order_acquire);
}

void WorkerPool::RunClaimed(uint32_t generation, int slot) {
    for (uint64_t word = next_.load(std::memory_order_acquire);;) {
        const uint64_t item = word & ItemMask, total = (word >> ItemBits) & ItemMask;
        if (static_cast<uint32_t>(word >> (2 * ItemBits)) != (generation & 0xFFFFFF) || item >= total) return;
        if (!next_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        const int i = static_cast<int>(item);
        int phase = 0;
        while (i >= phaseStart_[phase + 1]) ++phase;
        // Every item of the earlier phases has been taken by a thread that
        // is running it, so this waits for work, never for a sleeper.
        if (phase > 0 && !(chained_ >> phase & 1)) {
            const uint32_t before = static_cast<uint32_t>(phaseStart_[phase]);
            AwaitRunning([&] { return completed_.load(std::memory_order_acquire) >= before; });
        }
        (*phaseJob_)(phase, i - phaseStart_[phase], slot);
        completed_.fetch_add(1, std::memory_order_acq_rel);
        word = next_.load(std::memory_order_acquire);
    }
}

void WorkerPool::RunPhases(const int* items, int phases, const std::function<void(int, int)>& job, int threads) {
    const std::function<void(int, int, int)> slotted = [&](int phase, int item, int) { job(phase, item); };
    RunPhasesOnSlots(items, phases, slotted, threads);
}

void WorkerPool::RunPhasesOnSlots(const int* items, int phases, const std::function<void(int, int, int)>& job,
                                  int threads, uint32_t chained) {
    phases = std::clamp(phases, 0, MaxPhases);
    int64_t sum = 0;
    int start[MaxPhases + 1];
    for (int k = 0; k < phases; ++k) {
        start[k] = static_cast<int>(std::min<int64_t>(sum, MaxItems));
        sum += std::max(0, items[k]);
    }
    const int total = static_cast<int>(std::min<int64_t>(sum, MaxItems));
    start[phases] = total;
    if (total == 0) return;
    if (!started_) Start();
    const int limit = threads > 0 ? std::min(threads, workers_) : workers_;
    const int helpers = std::min({limit - 1, total - 1, static_cast<int>(threads_.size())});
    if (helpers <= 0 || sum > MaxItems) {
        // Alone, or more items than a claim word counts: run here, in order.
        for (int k = 0; k < phases; ++k)
            for (int i = 0; i < std::max(0, items[k]); ++i) job(k, i, 0);
        return;
    }
    // The last call's word has no item left to take, so no thread reads
    // the tables while they change.
    const uint32_t generation = NextGeneration() & 0xFFFFFF;
    phaseJob_ = &job;
    std::copy(start, start + phases + 1, phaseStart_);
    for (int k = phases + 1; k <= MaxPhases; ++k) phaseStart_[k] = total;
    chained_ = chained;
    completed_.store(0, std::memory_order_relaxed);
    next_.store(ClaimWord(generation, static_cast<uint64_t>(total), 0), std::memory_order_release);
    Publish(helpers, false);
    RunClaimed(generation, 0);
    const uint32_t all = static_cast<uint32_t>(total);
    AwaitRunning([&] { return completed_.load(std::memory_order_acquire) == all; });
}

void WorkerPool::ParallelFor(int items, const std::function<void(int)>& job, int threads) {
    const std::function<void(int, int)> phase = [&](int, int i) { job(i); };
    RunPhases(&items, 1, phase, threads);
}
