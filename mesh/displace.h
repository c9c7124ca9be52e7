// Relief from the texture: vertices pushed along their normals by the
// brightness of the texel under them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/mesh.h"

struct DisplaceSettings {
    int32_t divisor;             // brightness sum per unit of movement
    uint32_t transparentColour;  // texels of this colour leave their vertex alone
    bool facingOnly;             // only vertices whose rotated normal faces the viewer
};

// Moves vertices[i] by normals[i] * (texel sum / divisor). The texel lookup
// is clamped to the 512 x 512 texture: coordinates reach 512 at the extreme
// of the mapping, and lie anywhere after a vertex has been dragged.
// With a model's look each vertex reads its material's texture instead,
// the coordinates repeating across it as the faces' do.
void DisplaceVertices(Vec3* vertices, const Vec3* normals, const Vec3* rotatedNormals, const TexCoord* texCoords,
                      size_t count, const uint32_t* texture, const DisplaceSettings& settings,
                      const ModelLook* look = nullptr);
