// Refinement where the user wants detail: every triangle with a qualifying
// corner inside a view rectangle is split into four at its edge midpoints.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/vecmath.h"

// Neither count may exceed this, so that the result fits 16-bit counts.
constexpr uint32_t SubdivideLimit = 16000;

struct SubdivideInput {
    const Vec3* screenVertices;  // view pixels, as the last frame projected them
    const Vec3* rotatedNormals;
    const Face* faces;
    uint32_t vertexCount;
    uint32_t faceCount;
    Matrix3 rotation;  // the unscaled rotation of that frame
    float area[4];     // left, top, right, bottom; either pair may be reversed
    bool facingOnly;   // only corners whose rotated normal faces the viewer qualify
};

struct SubdivideResult {
    std::vector<Vec3> vertices;  // rotated back, still scaled and shifted by the view
    std::vector<Face> faces;
};

// False, with the result untouched, when a count is above the limit.
bool SubdivideFaces(const SubdivideInput& in, SubdivideResult& out);
