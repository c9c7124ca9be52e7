// The one value a frame's passes read and write: what was asked, where it
// goes, how the frame is cut into items, and what the passes leave for the
// ones after them. It lives for one frame; what lasts is in FrameMemory.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "pipeline/frame_driver.h"
#include "raster/dispatch.h"

class WorkerPool;

struct PixelRect {
    int x0, y0, x1, y1;  // columns [x0, x1), rows [y0, y1)
};

// The view positions' bounds; a position that is not a number makes them
// unknown, since no rectangle then bounds what is drawn.
struct Bounds {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool unknown = false;

    void Add(const Vec3& p) {
        if (p.x != p.x || p.y != p.y) unknown = true;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    void Merge(const Bounds& b) {
        unknown |= b.unknown;
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    // Rounded outwards with two pixels to spare: every writer rounds its
    // corners to the nearest pixel and stays between them.
    PixelRect Rect(int width, int height) const {
        if (x0 > x1) return {0, 0, 0, 0};
        auto at = [](float v, int limit) {
            return static_cast<int>(std::clamp(static_cast<double>(v), -4.0, static_cast<double>(limit) + 4.0));
        };
        return {std::max(0, at(x0, width) - 2), std::max(0, at(y0, height) - 2), std::min(width, at(x1, width) + 3),
                std::min(height, at(y1, height) + 3)};
    }
};

// Vertices and faces go to the threads in chunks of about these sizes, so
// that each thread takes a few.
constexpr uint32_t VerticesPerItem = 256, FacesPerItem = 512;
constexpr int MaxVertexItems = 256, MaxFaceItems = 64;

struct FrameState {
    FrameState(const FrameRequest& request, const ViewTargets& targets, const Mesh& object, const Maps& maps,
               WorkerPool& pool);
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    const FrameRequest& request;
    const ViewTargets& t;
    // Without room for this frame's vertices the view shows no object
    // rather than reading past the arrays.
    const Mesh noObject;
    const Mesh& mesh;
    const Maps& maps;
    const ModeRecord& mode;
    WorkerPool& pool;
    FrameScratch ownScratch;  // for a view that keeps no memory
    FrameScratch& scratch;
    ViewClear* record;  // what the last frame left, and this one will; none: all is cleared
    FrameResult result;
    FrameInputs in;
    FrameTiming* timing;  // none: the items are not timed

    // Tiles of a few rows taken in turn by whichever thread is free, or the
    // mode's fixed halves and quarters, each walking the whole mesh. A tile
    // is a band's columns [j * tileColumns, (j + 1) * tileColumns): the
    // faces' bands are cut by columns too, where their bins are.
    bool tiled;
    bool deferred;  // the bands light their pixels at their end
    int tileRows;
    int tileColumns;  // the view's width: whole bands
    int slices = 1;   // tiles a band
    int bands;        // items of the band passes
    uint32_t vertexChunk;
    int vertexItems;
    int faceItems;

    // What this frame clears: the dirty rectangle, or the whole view.
    // The long-pipe view runs no clear, yet its frame is recorded too.
    bool blur = false;
    bool partial = false;       // the record describes the view
    bool workersClear = false;  // each band clears its own rows
    bool bandsKnown = false;    // the record's columns of each band hold
    PixelRect dirty;
    uint32_t depthClear;

    Bounds bounds[MaxVertexItems];  // of each vertex item
    // Which vertex items and face chunks have ended: the bins start on
    // the vertices they read and the tiles on the chunks binned so far.
    std::atomic<bool> verticesDone[MaxVertexItems]{};
    std::atomic<bool> chunksDone[MaxFaceItems]{};
    double presentStart = 0;
    int presentTop = 0, presentBottom = 0;  // the rows sent to the window
    // Something other than the object was drawn into the view.
    bool touched = false;

    // A band pass's item: its band of the view, and the tile it is.
    int Tile(int item) const { return tiled ? scratch.bandOrder[item] : item; }
    ScreenBand Band(int item) const;
    uint32_t VertexCount() const { return mesh.VertexCount; }
};

// The band's part of the dirty rectangle, within columns [left, right).
void ClearBand(const FrameState& s, const ScreenBand& band, int left = 0, int right = INT32_MAX);
// The columns tile `tile`'s items reach, for the next frame's clear.
void RecordBandColumns(FrameState& s, int tile);
// Where the frame drew: outside the rectangle the view is black, when
// known (nothing but the object drew, over a cleared view).
bool DrawnRect(const FrameState& s, PixelRect& r);
// What the frame leaves for the next: where it drew, if nothing else did.
void RecordView(FrameState& s);
