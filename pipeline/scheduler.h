// Runs a frame's passes over its state. Each pass plans its items on the
// calling thread; the items of consecutive passes run in one waking of the
// pool, a pass's items starting only when those of the passes before have
// ended, or, for a chained pass, as soon as a thread is free, each then
// waiting for the earlier items it reads. Passes that cut the frame alike
// share items: item i of each runs back to back on one thread, so a band
// is cleared, drawn and lit while its rows are in the cache.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/workers.h"

struct FrameState;

enum class Grain : unsigned char {
    Vertices,  // chunks of the mesh's vertices
    Chunks,    // chunks of the mode's faces, edges or vertices
    Bands,     // bands of the view's rows
    Rows,      // blocks of rows of the finished view
};

struct Pass {
    const char* name;
    Grain grain;
    // Whether the plan reads what earlier items made: the scheduler then
    // runs them first.
    bool waits;
    // On the calling thread, in list order: sets up, and says how many
    // items the pass has this frame (0: none).
    int (*plan)(FrameState& s);
    // One item, on whichever thread takes it; no two items running at once
    // share a slot.
    void (*item)(FrameState& s, int item, int slot);
    // Most threads for the items; 0: all.
    int threads;
    // Whether this frame's items may start while the phase before still
    // runs, each waiting itself for the earlier items it reads (none: the
    // phase before ends first).
    bool (*chained)(const FrameState& s);
};

// Marks an item of the frame ended, for the chained items that read it.
inline void MarkDone(std::atomic<bool>& done) { done.store(true, std::memory_order_release); }
// Waits until an item has ended; the seconds waited.
float AwaitDone(const std::atomic<bool>& done);

// What one frame's items cost, kept when a benchmark asks: where the time
// above a few threads goes. Times are seconds from the frame's start.
struct ItemTime {
    short waking, phase, slot;
    double start, end;
    double waited;  // within the item, for the earlier items it reads
};
struct WakingTime {
    double start, end;  // from before the threads are rung to after the last item
    int threads;
    int phases;
    std::string names[MaxPhases];  // the passes of each phase, joined by '+'
};
struct FrameTiming {
    double frame = 0;
    std::vector<WakingTime> wakings;
    std::vector<ItemTime> items;
    std::atomic<int> used{0};  // of items
    double origin = 0;
};

void RunPasses(FrameState& s, const Pass* const* passes, int count);
