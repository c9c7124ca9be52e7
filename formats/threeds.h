// 3D Studio binary files: a bounded walk over the chunk tree that merges
// every triangle mesh object, in file order, into one indexed set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/mesh.h"

// The chunks the reader looks into; every other one is stepped over whole.
namespace ThreeDs {
constexpr uint16_t MainChunk = 0x4D4D;
constexpr uint16_t EditorChunk = 0x3D3D;
constexpr uint16_t ObjectChunk = 0x4000;
constexpr uint16_t MeshChunk = 0x4100;
constexpr uint16_t VertexChunk = 0x4110;
constexpr uint16_t FaceChunk = 0x4120;
}  // namespace ThreeDs

// Totals over all mesh objects. False when the buffer is not a 3DS file we
// accept (main chunk, its length, the totals, the indices, at least one
// triangle), with the reason in plain words when one is asked for.
bool Count3ds(const uint8_t* buffer, size_t size, uint32_t& vertices, uint32_t& faces, std::string* reason = nullptr);
// Writes the whole mesh objects that fit the mesh's capacities (reserved for
// Count3ds's totals) and sets the counts to them.
void Fill3ds(const uint8_t* buffer, size_t size, Mesh& mesh);
