// 3D Studio files as we write them, built bottom-up: each chunk's length
// counts its header, its own data and everything nested in it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mesh/mesh.h"

using ChunkBytes = std::vector<uint8_t>;

// Header, own data, then the sub-chunks in order.
ChunkBytes ThreeDsChunk(uint16_t id, std::span<const uint8_t> data, const std::vector<ChunkBytes>& children = {});

ChunkBytes ThreeDsVertexList(std::span<const Vec3> vertices);
// Each face's flags word is `flags`; sub-chunks may follow the records.
ChunkBytes ThreeDsFaceList(std::span<const Face> faces, uint16_t flags = 0, const std::vector<ChunkBytes>& children = {});
ChunkBytes ThreeDsTriangleMesh(const std::vector<ChunkBytes>& children);
// The name and its terminating zero, then the sub-chunks.
ChunkBytes ThreeDsNamedObject(const std::string& name, const std::vector<ChunkBytes>& children);
// A named object of one triangle mesh: the vertex list, then the face list.
ChunkBytes ThreeDsMeshObject(const std::string& name, std::span<const Vec3> vertices, std::span<const Face> faces);
// The main chunk around the editor data holding `objects`.
ChunkBytes ThreeDsFile(const std::vector<ChunkBytes>& objects);
