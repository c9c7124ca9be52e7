// 3D Studio binary files: a bounded walk over the chunk tree that merges
// every triangle mesh object, in file order, into one indexed set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mesh/mesh.h"

// Totals over all mesh objects. False when the buffer is not a 3DS file we
// accept (main chunk, its length, the totals, the indices, at least one
// triangle), with the reason in plain words when one is asked for.
bool Count3ds(const uint8_t* buffer, size_t size, uint32_t& vertices, uint32_t& faces, std::string* reason = nullptr);
// What follows a valid main chunk, which the reader leaves alone; 0 when
// nothing does or the file is refused.
size_t BytesAfterMainChunk(const uint8_t* buffer, size_t size);
// Writes the whole mesh objects that fit the mesh's capacities (reserved for
// Count3ds's totals) and sets the counts to them.
void Fill3ds(const uint8_t* buffer, size_t size, Mesh& mesh);

// What a 3DS file tells of its look, for the objects Fill3ds takes: the
// mapping coordinates of each vertex (0 where an object has none), the
// material of each face, and each material's name, diffuse colour and
// texture map file. Empty unless some object has mapping coordinates and
// the file has a material.
struct ThreeDsMaterial {
    std::string name;
    std::string textureName;
    uint32_t baseColour = 0x00FFFFFF;
};
struct ThreeDsLook {
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint16_t> faceMaterials;
    std::vector<ThreeDsMaterial> materials;
};
ThreeDsLook Read3dsLook(const uint8_t* buffer, size_t size);

// The smallest file the reader takes: one unnamed object, one triangle mesh
// with its vertex list and face list, every flags word 0. A mesh past the
// 65,535 records a list can count becomes several objects of at most that
// many vertices and faces, shared vertices repeated; vertices no face uses
// are then left out.
void ThreeDsImage(std::span<const Vec3> positions, std::span<const Face> faces, std::vector<uint8_t>& image);
// Replaces the file at path only once the new image is complete on disk;
// a failure says why in plain words when a reason is asked for.
bool Write3ds(const std::string& path, std::span<const Vec3> positions, std::span<const Face> faces,
              std::string* reason = nullptr);
