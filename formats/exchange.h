// The mesh formats other programs exchange, as we write them: positions and
// triangles only, in the mesh's own order, so that a file read back gives
// the same triangles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mesh/mesh.h"

// ThreeDS and Asc are our own files, written by their own writers.
enum class ExchangeFormat : uint8_t { None, Obj, Stl, Ply, Gltf, Glb, ThreeDS, Asc };

// Lower-case extension with its dot ("" when there is none).
std::string LowerExtension(const std::string& path);
// By the extension, case-blind; None for one we do not write.
ExchangeFormat ExchangeFormatOf(const std::string& path);
// The extensions we write, for messages: ".obj, .stl, ...".
const char* ExchangeExtensions();

// Text OBJ, shortest exact floats, 1-based indices.
std::vector<uint8_t> EncodeObj(std::span<const Vec3> vertices, std::span<const Face> faces);
// Binary STL with unit face normals.
std::vector<uint8_t> EncodeStl(std::span<const Vec3> vertices, std::span<const Face> faces);
// Binary little-endian PLY.
std::vector<uint8_t> EncodePly(std::span<const Vec3> vertices, std::span<const Face> faces);
// glTF 2.0: one mesh, one primitive; the buffer embedded as a data URI in
// .gltf, as the binary chunk in .glb.
std::vector<uint8_t> EncodeGltf(std::span<const Vec3> vertices, std::span<const Face> faces);
std::vector<uint8_t> EncodeGlb(std::span<const Vec3> vertices, std::span<const Face> faces);

// The formats of other programs; nothing for our own two.
std::vector<uint8_t> EncodeExchange(ExchangeFormat format, std::span<const Vec3> vertices,
                                    std::span<const Face> faces);

// Writes the file in the format of its extension; whatever stood under the
// name is replaced only by a complete file. False with a reason.
bool WriteExchangeFile(const std::string& path, std::span<const Vec3> vertices, std::span<const Face> faces,
                       std::string& reason);
