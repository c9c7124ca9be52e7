// Everything derived from the positions and triangles: normalised positions,
// face and vertex normals, texture coordinates and the edge list.
#pragma once

#include "mesh/mesh.h"

enum class TexMapping : uint8_t { PlanarXY = 0, PlanarXZ = 1, PlanarYZ = 2, Spherical = 3 };

// Which of the object's axes points up the screen. The view draws +y down
// the screen, so MinusY leaves the coordinates as they are.
enum class UpAxis : uint8_t { PlusY, MinusY, PlusZ, MinusZ, PlusX, MinusX };
constexpr int UpAxisCount = 6;
// "+y", "-y", "+z", "-z", "+x", "-x".
const char* UpAxisName(UpAxis up);
bool UpAxisFromName(const char* name, UpAxis& up);
// Turns positions so that `up` points where -y did; `back` undoes the turn.
// Each turn only swaps and negates coordinates, so both are exact.
void TurnToUp(Vec3* points, size_t count, UpAxis up, bool back = false);

void NormaliseVertices(Vec3* points, size_t count);
void ComputeFaceNormals(Mesh& mesh);
void ComputeVertexNormals(Mesh& mesh);
// By the mapping, or from the model's own coordinates while its look is shown.
void ComputeTexCoords(Mesh& mesh, TexMapping mapping);
void BuildEdgeList(Mesh& mesh);
void RebuildDerived(Mesh& mesh, TexMapping mapping);
