// Properties of a mesh that a reader accepted.
#pragma once

#include <cmath>

#include "fuzz/fuzz_check.h"
#include "mesh/mesh.h"

inline void CheckAcceptedMesh(const Mesh& mesh, uint32_t vertices, uint32_t faces) {
    FUZZ_CHECK(mesh.VertexCount == vertices && mesh.FaceCount == faces);
    FUZZ_CHECK(vertices <= 65535 && faces > 0 && faces <= 65535);
    for (uint32_t j = 0; j < faces; ++j) {
        const Face& f = mesh.FaceArray[j];
        FUZZ_CHECK(f.a < vertices && f.b < vertices && f.c < vertices);
    }
}
