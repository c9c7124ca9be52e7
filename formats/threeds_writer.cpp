/*
 * Builds a 3DS file from the inside out. ThreeDsChunk alone lays out a chunk; the other functions
 * prepare its data or hand it finished chunks as children. Since a child's bytes are complete
 * before its parent is built, the parent gets its length by adding sizes, and no length is patched
 * afterwards.
 */
#include "formats/threeds_writer.h"

#include "formats/chunks.h"

ChunkBytes ThreeDsChunk(uint16_t id, std::span<const uint8_t> data, const std::vector<ChunkBytes>& children) {
    // The 6 is a 2-byte id and a 4-byte length. One triangle in an unnamed object makes a 44-byte
    // vertex list, a 16-byte face list, a 66-byte mesh, a 73-byte object and an 85-byte file.
    size_t length = 6 + data.size();
    for (const ChunkBytes& c : children) length += c.size();
    ChunkBytes b;
    b.reserve(length);
    Append16(b, id);
    Append32(b, static_cast<uint32_t>(length));
    b.insert(b.end(), data.begin(), data.end());
    for (const ChunkBytes& c : children) b.insert(b.end(), c.begin(), c.end());
    return b;
}

ChunkBytes ThreeDsVertexList(std::span<const Vec3> vertices) {
    ChunkBytes data;
    // The count has 16 bits, so callers pass at most 65,535 vertices; ThreeDsImage splits larger
    // meshes beforehand.
    Append16(data, static_cast<uint16_t>(vertices.size()));
    for (const Vec3& v : vertices) {
        AppendFloat(data, v.x);
        AppendFloat(data, v.y);
        AppendFloat(data, v.z);
    }
    return ThreeDsChunk(VertexChunk, data);
}

ChunkBytes ThreeDsFaceList(std::span<const Face> faces, uint16_t flags, const std::vector<ChunkBytes>& children) {
    ChunkBytes data;
    Append16(data, static_cast<uint16_t>(faces.size()));
    for (const Face& f : faces) {
        Append16(data, static_cast<uint16_t>(f.a));
        Append16(data, static_cast<uint16_t>(f.b));
        Append16(data, static_cast<uint16_t>(f.c));
        Append16(data, flags);
    }
    return ThreeDsChunk(FaceChunk, data, children);
}

ChunkBytes ThreeDsTriangleMesh(const std::vector<ChunkBytes>& children) {
    return ThreeDsChunk(MeshChunk, {}, children);
}

ChunkBytes ThreeDsNamedObject(const std::string& name, const std::vector<ChunkBytes>& children) {
    const uint8_t* text = reinterpret_cast<const uint8_t*>(name.c_str());
    return ThreeDsChunk(ObjectChunk, std::span<const uint8_t>(text, name.size() + 1), children);
}

ChunkBytes ThreeDsMeshObject(const std::string& name, std::span<const Vec3> vertices, std::span<const Face> faces) {
    return ThreeDsNamedObject(name, {ThreeDsTriangleMesh({ThreeDsVertexList(vertices), ThreeDsFaceList(faces)})});
}

ChunkBytes ThreeDsFile(const std::vector<ChunkBytes>& objects) {
    return ThreeDsChunk(MainChunk, {}, {ThreeDsChunk(EditorChunk, {}, objects)});
}
