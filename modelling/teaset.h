// The teapot, teacup and teaspoon: bicubic Bezier patch sets carried as
// built-in tables, tessellated into one mesh and welded along the patch
// borders.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"

struct PatchSetTable {
    const char* label;        // its "bezier sr." option
    uint16_t patchCount;
    uint16_t pointCount;
    const uint16_t* patches;  // 16 one-based control point indices per patch, four rows of four
    const float* points;      // x, y, z of each control point
};

constexpr int TeasetCount = 3;
extern const PatchSetTable TeasetTables[TeasetCount];

// A set as the program uses it: zero-based indices, and control points that
// every build normalises in place.
struct PatchSet {
    std::vector<uint16_t> patches;
    std::vector<Vec3> points;
    uint16_t patchCount() const { return static_cast<uint16_t>(patches.size() / 16); }
};

// Copies a table, turning its indices zero-based.
PatchSet LoadPatchSet(const PatchSetTable& table);

// The three sets, loaded once, and which of them is the current object.
struct Teaset {
    PatchSet sets[TeasetCount];
    int shown = -1;  // none
    Teaset();
};

constexpr uint32_t PatchVertices = 81;  // a 9 x 9 grid of samples
constexpr uint32_t PatchFaces = 128;

// control[4 * r + c] is row r, column c; u runs along a row.
void TessellatePatch(const Vec3 control[16], Vec3 vertices[PatchVertices], Face faces[PatchFaces]);

// The weld tolerance of each "set ap tol" option.
float WeldTolerance(uint8_t option);

struct PatchSurfaceCounts {
    uint32_t vertices;
    uint32_t faces;
};

// Normalises the set's control points, tessellates every patch in table
// order into one index space and welds the result. The outputs hold
// PatchVertices and PatchFaces per patch.
PatchSurfaceCounts BuildPatchSurface(PatchSet& set, float tolerance, Vec3* vertices, Face* faces);
