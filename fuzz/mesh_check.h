// Properties of a mesh that a reader accepted.
#pragma once

#include "fuzz/fuzz_check.h"
#include "mesh/mesh.h"

inline void CheckAcceptedMesh(const Mesh& mesh, uint32_t vertices, uint32_t faces) {
    FUZZ_CHECK(mesh.VertexCount == vertices && mesh.FaceCount == faces);
    FUZZ_CHECK(vertices <= MaxMeshCount && faces > 0 && faces <= MaxMeshCount);
    FUZZ_CHECK(MeshFault(mesh) == nullptr);
}
