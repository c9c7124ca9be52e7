// The long pipe: a square tube along a Bezier or uniform B-spline path
// whose control points are edited in their own view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mesh/mesh.h"
#include "mesh/vecmath.h"
#include "modelling/mesh_edit.h"

constexpr int PipeMaxSegments = 11;
constexpr int PipeMaxSamples = 16;
// Points 0..3n + 1 for n = 11.
constexpr size_t PipeControlCapacity = 35;
// q samples for each of at most 3n - 2 = 31 B-spline segments.
constexpr size_t PipeMaxPathPoints = PipeMaxSamples * (3 * PipeMaxSegments - 2);

// The path as the last editing view sampled it, kept apart from the mesh.
// Two points follow the last one: the tube reads them.
struct PipePath {
    std::array<Vec3, PipeMaxPathPoints + 2> points{};
    uint32_t count = 0;       // sampled points
    uint32_t tubePoints = 0;  // the ones the tube follows: a Bezier tube leaves out the last segment
};

struct LongPipe {
    int PipeSegmentCount = 8;  // n
    int PipeSamples = 12;    // q, a multiple of 4
    std::array<Vec3, PipeControlCapacity> PipeControlPoints{};
    std::array<Vec3, PipeControlCapacity> PipeScreenPoints{};
    PipePath path;

    // The control polygon: points 0..3n.
    size_t ControlCount() const { return 3 * static_cast<size_t>(PipeSegmentCount) + 1; }
};

// n for the "Lp segs cn" options " 2  ", " 4  ", " 8  ", " 11 ".
int PipeSegmentsForOption(uint8_t option);
// Sets n and places points 1..3n + 1 on the unit circle; point 0 stays.
void ResetPipeControlPoints(LongPipe& pipe, uint8_t segmentsOption);
// Control points into view pixels: the scaled rotation, then the centre.
void ProjectPipeControlPoints(LongPipe& pipe, const Matrix3& scaled, float centreX, float centreY);
// q points per segment through the projected control points into the path.
void SamplePipePath(LongPipe& pipe, bool bspline);
// Green lines between consecutive projected points with both ends in the view.
void DrawPipeControlPolygon(const LongPipe& pipe, uint32_t* image, int width, int height);

// The editing view in place of a frame: the path as white dots and the
// control polygon, with a control point being dragged moved by (dx, dy).
// The pick buffer is the caller's to reset before the handles go on.
void DrawPipeEditingView(LongPipe& pipe, const Matrix3& scaled, float centreX, float centreY, bool bspline,
                         const EditSelection& selection, float dx, float dy, const PickTarget& target);
// The control points' handles, numbered by point.
void DrawPipeHandles(const LongPipe& pipe, const PickTarget& target);

constexpr uint32_t TubeVertexCount(uint32_t pathPoints) { return 4 * pathPoints; }
constexpr uint32_t TubeFaceCount(uint32_t pathPoints) { return 8 * (pathPoints - 2); }

// Four vertices a path point, turned about the direction of travel, and
// eight triangles between consecutive rings but the last. Reads
// path[0 .. count + 1]; count is at least 3. Where the path gives no
// direction or no turn, the previous ring's frame carries on, so no ring
// collapses or takes a NaN.
void BuildLongPipe(const Vec3* path, uint32_t count, Vec3* vertices, Face* faces);
