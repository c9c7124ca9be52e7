#include "pipeline/workers.h"

#include <system_error>

#include "platform/platform.h"

namespace {
// Masks by worker number: 1, 2, 3, 4 (not 1, 2, 4, 8).
const uint32_t AffinityMasks[MaxWorkers] = {1, 2, 3, 4};
}  // namespace

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::Start() {
    started_ = true;
    for (int w = 0; w < MaxWorkers; ++w) {
        try {
            threads_.emplace_back([this, w] { Loop(w); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

void WorkerPool::Loop(int worker) {
    platform::SetCurrentThreadAffinity(AffinityMasks[worker]);
    unsigned seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (worker >= count_) continue;
            job = job_;
        }
        (*job)(worker);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }
}

void WorkerPool::RunWorkers(int count, const std::function<void(int)>& job) {
    if (!started_) Start();
    int running = std::min<int>(count, static_cast<int>(threads_.size()));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        count_ = running;
        pending_ = running;
        ++generation_;
    }
    wake_.notify_all();
    for (int w = running; w < count; ++w) job(w);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
}
