// Triangles as another program's file gives them, before they become the
// mesh: counted before anything is reserved, so that a file too large for
// the mesh can be measured and refused with its counts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/mesh.h"

enum class LoadStatus { Ok, Refused, OutOfMemory };

struct TriangleSet {
    std::vector<Vec3> vertices;
    std::vector<std::array<uint32_t, 3>> triangles;
    // The file's own look (ModelLook), when it has texture coordinates:
    // uvs then holds one per vertex, materials one index into looks per
    // triangle. A material with a picture names it in textureName.
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint16_t> materials;
    std::vector<MaterialLook> looks;
};

// Makes every joinable vertex at exactly the same place as an earlier
// joinable one (0 and -0 alike) that one, and drops it; with texture
// coordinates only one with the same coordinate and material is the same
// place. Vertices keep their order; triangles keep theirs and their corner
// order.
void JoinCoincidentCorners(TriangleSet& set, const std::vector<bool>& joinable);

// Replaces the mesh with the set; on anything but Ok the mesh is unchanged
// and reason says why in plain words.
LoadStatus MeshFromTriangles(const TriangleSet& set, Mesh& mesh, std::string& reason);
// The set's look made the mesh's (counts as the set's); shown at once when a
// material has a picture. Materials without texels get their base colour.
void SetModelLook(const TriangleSet& set, Mesh& mesh);
