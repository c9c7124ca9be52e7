// Shrinking the vertex array without touching the triangles' order or
// number: merging vertices that lie within a small box of each other, and
// dropping the vertices that no triangle uses. Survivors keep their order
// and the triangles are renumbered to match.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

// Vertex j is merged into the first later vertex i with
// p_i - t < p_j <= p_i + t on every axis; the later vertex keeps its own
// position, and merges chain. Returns the new vertex count. A tolerance that
// is not positive merges nothing.
uint32_t WeldVertices(Vec3* vertices, uint32_t vertexCount, Face* faces, uint32_t faceCount, float tolerance);

// Returns the new vertex count.
uint32_t RemoveUnusedVertices(Vec3* vertices, uint32_t vertexCount, Face* faces, uint32_t faceCount);
// The same on the mesh's counts, carrying its own look to the new vertex
// numbers; its derived data is left for RebuildDerived.
void RemoveUnusedMeshVertices(Mesh& mesh);
