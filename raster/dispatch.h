// The per-frame walk over faces, edges or vertices: prepares each one's
// per-vertex values for the current mode and calls the mode's rasterizer.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "raster/modes.h"
#include "raster/raster.h"

struct Mesh;
struct FrameVertices;

struct FrameInputs {
    const ModeRecord* mode;
    const Mesh* mesh;
    const FrameVertices* frame;  // this frame's ScreenVertices and RotatedNormals
    const Maps* maps;
    uint32_t* image;  // ViewImage
    uint32_t* depth;  // DepthBuffer
    int width, height;
    // The mode's per-vertex values of this frame, when prepared beforehand
    // (PrepareVertices); otherwise each face prepares its own.
    const VertexSetup* vertices = nullptr;
    // The same for the line modes: every vertex as an edge's end.
    const LineEnd* lineEnds = nullptr;
    // The same for the point mode: every vertex's pixel (PrepareNodes).
    const PackedPoint* nodes = nullptr;
};

// A vertex the point mode does not draw, being off the view.
constexpr PackedPoint NoNode = 0xFFFFFFFFu;

// The band a worker of a set owns (the whole view for the main thread).
ScreenBand WorkerBand(WorkerSet set, int worker, int width, int height);

void DispatchFaces(const FrameInputs& in, int worker);
// The same walk confined to any band; the picture of a frame must not
// depend on how the view is cut into bands.
void DispatchFacesInBand(const FrameInputs& in, ScreenBand band);
// The same, walking only the given faces, edges or vertices (the mode's
// primitive, in the order given): a band's share from a binning of the
// whole view, so every face given has rows in the band.
// With a shade buffer, a mode that can keeps its lighting there until
// ResolveBand; `deferred` must then hold the band's rows.
void DispatchFaceList(const FrameInputs& in, ScreenBand band, const uint32_t* faces, uint32_t count,
                      ShadeBuffer* deferred = nullptr);
// Whether the mode's family keeps its lighting in a shade buffer.
bool DefersLighting(const ModeRecord& mode);
// Lights what the band's lists left in the buffer.
void ResolveBand(const FrameInputs& in, ScreenBand band, ShadeBuffer& deferred);

// Whether the mode's triangle walk steps an edge's column by whole halves
// over two rows (DrawnRows).
bool ColumnsStepByHalves(const ModeRecord& mode);

// How many faces, edges or vertices the mesh has.
uint32_t PrimitiveCount(const Mesh& mesh, Primitive primitive);

// The per-vertex values of one face that the mode's record asks for.
TriangleSetup PrepareTriangle(const FrameInputs& in, uint32_t faceIndex);
// The same values for vertices first .. end - 1, into out[first .. end).
void PrepareVertices(const FrameInputs& in, uint32_t first, uint32_t end, VertexSetup* out);
// Vertices first .. end - 1 as the ends of the mode's lines.
void PrepareLineEnds(const FrameInputs& in, uint32_t first, uint32_t end, LineEnd* out);
// Vertices first .. end - 1 as the pixels of the point mode.
void PrepareNodes(const FrameInputs& in, uint32_t first, uint32_t end, PackedPoint* out);

// Conversions the dispatch applies (exposed for the other per-vertex users).
int16_t SaturateToInt16(float value);   // round to nearest even, then saturate
// Round to nearest even; NaN and values past the range give the most
// negative number. Inline: every vertex takes several.
inline int32_t RoundToInt32(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }
MapCoord NormalMapIndex(float nx, float ny);
