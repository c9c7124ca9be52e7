// The mesh formats other programs exchange, as we write them: positions and
// triangles only, in the mesh's own order, so that a file read back gives
// the same triangles.
#pragma once

#include <array>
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

// A model's own look as OBJ and glTF hold it: a texture coordinate per
// vertex, a material per face, and the base colour and picture name of each
// material (names of pictures embedded in the file it came from, "*0",
// have nothing to refer to and are left out).
struct ExchangeLook {
    std::span<const std::array<float, 2>> uvs;
    std::span<const uint16_t> faceMaterials;
    std::span<const MaterialLook> materials;
};
// The mesh's look while it is shown, and a look its file shows by default
// even while M hides it; otherwise one with no materials.
ExchangeLook ExchangeLookOf(const Mesh& mesh);

// Text OBJ, shortest exact floats, 1-based indices; with a look, texture
// coordinates, a "usemtl" before each run of faces of one material and
// "mtllib" naming mtlName, whose text EncodeMtl gives.
std::vector<uint8_t> EncodeObj(std::span<const Vec3> vertices, std::span<const Face> faces,
                               const ExchangeLook& look = {}, const std::string& mtlName = "");
std::vector<uint8_t> EncodeMtl(const ExchangeLook& look);
// Binary STL with unit face normals.
std::vector<uint8_t> EncodeStl(std::span<const Vec3> vertices, std::span<const Face> faces);
// Binary little-endian PLY; with a look, texture coordinates s and t per
// vertex and the first picture a material names as its TextureFile (the
// format holds one texture and no materials).
std::vector<uint8_t> EncodePly(std::span<const Vec3> vertices, std::span<const Face> faces,
                               const ExchangeLook& look = {});
// glTF 2.0: one mesh, one primitive (one a material with a look, the faces
// of each material together in their order); the buffer embedded as a data
// URI in .gltf, as the binary chunk in .glb.
std::vector<uint8_t> EncodeGltf(std::span<const Vec3> vertices, std::span<const Face> faces,
                                const ExchangeLook& look = {});
std::vector<uint8_t> EncodeGlb(std::span<const Vec3> vertices, std::span<const Face> faces,
                               const ExchangeLook& look = {});

// The formats of other programs; nothing for our own two.
std::vector<uint8_t> EncodeExchange(ExchangeFormat format, std::span<const Vec3> vertices,
                                    std::span<const Face> faces, const ExchangeLook& look = {},
                                    const std::string& mtlName = "");

// Writes the file in the format of its extension; whatever stood under the
// name is replaced only by a complete file. An OBJ with a look gets its
// material file beside it, named as the OBJ with .mtl. False with a reason.
bool WriteExchangeFile(const std::string& path, std::span<const Vec3> vertices, std::span<const Face> faces,
                       std::string& reason, const ExchangeLook& look = {});
