#include "formats/threeds_writer.h"

#include <cstring>

#include "formats/threeds.h"

namespace {

void Put16(ChunkBytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(ChunkBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(ChunkBytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}

}  // namespace

ChunkBytes ThreeDsChunk(uint16_t id, std::span<const uint8_t> data, const std::vector<ChunkBytes>& children) {
    size_t length = 6 + data.size();
    for (const ChunkBytes& c : children) length += c.size();
    ChunkBytes b;
    b.reserve(length);
    Put16(b, id);
    Put32(b, static_cast<uint32_t>(length));
    b.insert(b.end(), data.begin(), data.end());
    for (const ChunkBytes& c : children) b.insert(b.end(), c.begin(), c.end());
    return b;
}

ChunkBytes ThreeDsVertexList(std::span<const Vec3> vertices) {
    ChunkBytes data;
    Put16(data, static_cast<uint16_t>(vertices.size()));
    for (const Vec3& v : vertices) {
        PutFloat(data, v.x);
        PutFloat(data, v.y);
        PutFloat(data, v.z);
    }
    return ThreeDsChunk(ThreeDs::VertexChunk, data);
}

ChunkBytes ThreeDsFaceList(std::span<const Face> faces, uint16_t flags, const std::vector<ChunkBytes>& children) {
    ChunkBytes data;
    Put16(data, static_cast<uint16_t>(faces.size()));
    for (const Face& f : faces) {
        Put16(data, f.a);
        Put16(data, f.b);
        Put16(data, f.c);
        Put16(data, flags);
    }
    return ThreeDsChunk(ThreeDs::FaceChunk, data, children);
}

ChunkBytes ThreeDsTriangleMesh(const std::vector<ChunkBytes>& children) {
    return ThreeDsChunk(ThreeDs::MeshChunk, {}, children);
}

ChunkBytes ThreeDsNamedObject(const std::string& name, const std::vector<ChunkBytes>& children) {
    const uint8_t* text = reinterpret_cast<const uint8_t*>(name.c_str());
    return ThreeDsChunk(ThreeDs::ObjectChunk, std::span<const uint8_t>(text, name.size() + 1), children);
}

ChunkBytes ThreeDsMeshObject(const std::string& name, std::span<const Vec3> vertices, std::span<const Face> faces) {
    return ThreeDsNamedObject(name, {ThreeDsTriangleMesh({ThreeDsVertexList(vertices), ThreeDsFaceList(faces)})});
}

ChunkBytes ThreeDsFile(const std::vector<ChunkBytes>& objects) {
    return ThreeDsChunk(ThreeDs::MainChunk, {}, {ThreeDsChunk(ThreeDs::EditorChunk, {}, objects)});
}
