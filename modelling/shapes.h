// The two objects the program carries as data: a heart-shaped plate with a
// cross, bulges and a spiked band, and a tetrahedron.
#pragma once

#include <cstdint>

#include "mesh/mesh.h"

struct ShapeTable {
    uint32_t vertexCount;
    uint32_t faceCount;
    const Vec3* vertices;
    const Face* faces;
};

// Heart positions are whole numbers; the tables hold them as floats.
const ShapeTable& HeartShape();
const ShapeTable& TetrahedronShape();
