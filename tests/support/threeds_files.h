// 3DS files for the reader's tests, made with our own writer, so that they
// run the same without the shared models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/chunks.h"
#include "formats/threeds_writer.h"

using Bytes = std::vector<uint8_t>;

// A chunk the reader does not look into, holding bytes that would mislead
// one that did: a stray 0x40 and the first half of "MM".
inline Bytes ForeignChunk(uint16_t id = 0xA000, const std::vector<Bytes>& children = {}) {
    const uint8_t data[] = {1, 2, 3, 0x40, 0x4D};
    return ThreeDsChunk(id, data, children);
}

// A chunk of other chunks only, as materials and key-framer data are.
inline Bytes ContainerChunk(uint16_t id, const std::vector<Bytes>& children) { return ThreeDsChunk(id, {}, children); }

// Cube corners: bit 0 of the index is x, bit 1 y, bit 2 z; `shift` moves
// the cube along x, so that each object's vertices can be told apart.
inline std::vector<Vec3> CubeCorners(float shift) {
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({static_cast<float>(i & 1) + shift, static_cast<float>((i >> 1) & 1),
                           static_cast<float>((i >> 2) & 1)});
    return corners;
}

inline const std::vector<Face> CubeFaces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};

// Edge-visibility flags as exporters set them; the reader ignores them.
constexpr uint16_t ExporterFaceFlags = 0x0007;

inline Bytes CubeVertexList(float shift) { return ThreeDsVertexList(CubeCorners(shift)); }
inline Bytes CubeFaceList(const std::vector<Bytes>& children = {}) {
    return ThreeDsFaceList(CubeFaces, ExporterFaceFlags, children);
}
inline Bytes CubeObject(const std::string& name, float shift) {
    return ThreeDsNamedObject(name, {ThreeDsTriangleMesh({CubeVertexList(shift), CubeFaceList()})});
}

// The main chunk as exporters write it: a version chunk, the editor data
// holding `objects`, then whatever comes behind it.
inline Bytes ExporterFile(const std::vector<Bytes>& objects, const std::vector<Bytes>& behindEditor = {}) {
    const uint8_t version[] = {3, 0, 0, 0};
    std::vector<Bytes> main = {ThreeDsChunk(0x0002, version), ThreeDsChunk(EditorChunk, {}, objects)};
    main.insert(main.end(), behindEditor.begin(), behindEditor.end());
    return ThreeDsChunk(MainChunk, {}, main);
}

// What real exporters put around their meshes, in a small file: a material,
// a camera and a light among three cube objects, mapping coordinates between
// the lists, smoothing groups and a material list behind the face records,
// and key-framer data behind the editor data. 24 vertices, 36 faces.
inline Bytes SceneFile() {
    auto mesh = [](const std::string& name, float shift) {
        return ThreeDsNamedObject(
            name, {ThreeDsTriangleMesh({CubeVertexList(shift), ForeignChunk(0x4140), ForeignChunk(0x4160),
                                        CubeFaceList({ForeignChunk(0x4130), ForeignChunk(0x4150)})}),
                   ForeignChunk(0x4170)});
    };
    const Bytes material =
        ContainerChunk(0xAFFF, {ForeignChunk(0xA000), ContainerChunk(0xA020, {ForeignChunk(0x0011)})});
    const Bytes camera = ThreeDsNamedObject("Camera01", {ForeignChunk(0x4700)});
    const Bytes light = ThreeDsNamedObject("Light01", {ForeignChunk(0x4600, {ForeignChunk(0x4610)})});
    const Bytes keys = ContainerChunk(0xB000, {ForeignChunk(0xB00A), ContainerChunk(0xB002, {ForeignChunk(0xB010)})});
    return ExporterFile({ForeignChunk(0x3D3E), material, mesh("Box01", 0), camera, mesh("Box02", 10), light,
                         mesh("Box03", 20)},
                        {keys});
}
