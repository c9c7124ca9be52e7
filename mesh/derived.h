// Everything derived from the positions and triangles: normalised positions,
// face and vertex normals, texture coordinates and the edge list.
#pragma once

#include "mesh/mesh.h"

enum class TexMapping : uint8_t { PlanarXY = 0, PlanarXZ = 1, PlanarYZ = 2, Spherical = 3 };

void NormaliseVertices(Vec3* points, size_t count);
void ComputeFaceNormals(Mesh& mesh);
void ComputeVertexNormals(Mesh& mesh);
void ComputeTexCoords(Mesh& mesh, TexMapping mapping);
void BuildEdgeList(Mesh& mesh);
void RebuildDerived(Mesh& mesh, TexMapping mapping);
