// Render workers: each runs the face dispatch for its own part of the view.
// The threads persist between frames; a frame still has exactly the bands
// and the picture of one set of workers started for it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

constexpr int MaxWorkers = 4;

class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job(0) .. job(count - 1) in parallel and returns when all have
    // ended. A worker that cannot be started has its share run here.
    void RunWorkers(int count, const std::function<void(int)>& job);

private:
    void Start();
    void Loop(int worker);

    std::vector<std::thread> threads_;
    bool started_ = false;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    unsigned generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
};
