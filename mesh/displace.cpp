/*
 * Pushes each vertex along its own normal by the summed colour bytes of one texel, in a single
 * pass that skips vertices on the transparent colour or facing away.
 */
#include "mesh/displace.h"

#include <cmath>

namespace {

uint32_t TexelIndex(int16_t t) { return t < 0 ? 0u : t > 511 ? 511u : static_cast<uint32_t>(t); }

}  // namespace

void DisplaceVertices(Vec3* vertices, const Vec3* normals, const Vec3* rotatedNormals, const TexCoord* texCoords,
                      size_t count, const uint32_t* texture, const DisplaceSettings& settings,
                      const ModelLook* look) {
    const float divisor = static_cast<float>(settings.divisor);
    const uint32_t transparent = settings.transparentColour & 0x00FFFFFF;
    for (size_t i = 0; i < count; ++i) {
        // With a look the coordinates wrap, so 512 reads texel 0 and -1 reads 511; without one
        // they clamp to 511 and 0.
        const uint32_t texel =
            look ? (*look->materials[look->vertexMaterials[i]].texels)[(texCoords[i].v & 511u) * 512 + (texCoords[i].u & 511u)]
                 : texture[TexelIndex(texCoords[i].v) * 512 + TexelIndex(texCoords[i].u)];
        if ((texel & 0x00FFFFFF) == transparent) continue;
        // A normal of -0 faces the viewer too: only the sign bit counts.
        if (settings.facingOnly && !std::signbit(rotatedNormals[i].z)) continue;
        // The sum runs from 0 to 765: white with a divisor of 1000 moves a vertex by 0.765 of its
        // normal.
        const float amount = static_cast<float>((texel & 0xFF) + ((texel >> 8) & 0xFF) + ((texel >> 16) & 0xFF)) / divisor;
        const Vec3 n = normals[i];
        vertices[i] = {vertices[i].x + n.x * amount, vertices[i].y + n.y * amount, vertices[i].z + n.z * amount};
    }
}
