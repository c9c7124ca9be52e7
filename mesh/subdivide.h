// Refinement where the user wants detail: every triangle with a qualifying
// corner inside a view rectangle is split into four at its edge midpoints.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/vecmath.h"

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
    // Where each new vertex lies (the two ends of its edge, new vertex i at
    // vertexCount + i) and the face each face came from, for what is carried
    // per vertex and per face (a model's look).
    std::vector<std::array<uint32_t, 2>> midpointOf;
    std::vector<uint32_t> faceSource;
};

// The look of the mesh subdivided: a new vertex's coordinate is the mean
// of its edge's ends, a face keeps the material of the face it came from.
ModelLook SubdividedLook(const ModelLook& look, const SubdivideResult& out);

// False, with the result untouched, when the result would not fit a mesh
// (more than MaxMeshCount vertices or faces) or memory runs out.
// `reason` says which in plain words when one is asked for.
bool SubdivideFaces(const SubdivideInput& in, SubdivideResult& out, std::string* reason = nullptr);
