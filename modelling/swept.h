// Surfaces swept from the two profile segments: both revolved about the
// editor's axis, a tube along both, or a tube along the first with the
// second revolved. Each segment can be turned as a whole.
#pragma once

#include <cstdint>

#include "mesh/derived.h"
#include "mesh/mesh.h"
#include "modelling/profile.h"

enum class SweptKind : uint8_t { Revolution, Pipe, PipeAndRevolution };

// Per segment, in steps of pi/128; the third never changes.
struct SegmentAngles {
    uint32_t a = 0, b = 0, c = 0;
};

constexpr uint32_t SweptMaxVertices = 1152;
constexpr uint32_t SweptMaxFaces = 2208;
constexpr uint32_t SegmentVertices = 24 * 24;

struct SweptSurface {
    uint32_t VertexCount = 0;
    uint32_t FaceCount = 0;
    // The vertices of each segment, for its outline.
    uint32_t segmentFirst[2] = {0, 0};
    uint32_t segmentCount[2] = {0, 0};
    Vec3 vertices[SweptMaxVertices];
    Face faces[SweptMaxFaces];
};

// The vertices the outline of a segment covers: each segment's own.
void SegmentRange(SweptKind kind, int segment, uint32_t& first, uint32_t& count);

// What the swept surfaces keep between builds: the segments' turns, the
// segment that drags and "cur.segm." act on, and room for a build.
struct SweptSurfaces {
    SegmentAngles angles[2];
    uint8_t CurrentSegment = 0;
    // The mesh is the last build, unchanged since: only then do the editor
    // and the segment drags act on what is shown.
    bool shown = false;
    SweptSurface build;
};

// From the current ProfilePoints, in editor pixels (not normalised).
void BuildSweptSurface(SweptKind kind, const ProfileEditor& editor, const SegmentAngles angles[2], SweptSurface& out);

// Copies a built surface into the mesh, first growing it as needed, brings
// it into the unit cube and derives normals, texture coordinates and edges.
// False, with the mesh untouched, when memory runs out.
bool InstallSweptSurface(const SweptSurface& surface, Mesh& mesh, TexMapping mapping);

// A segment drag at a client position sets the current segment's first two
// angles.
void DragSegment(SegmentAngles& angles, int x, int y);
