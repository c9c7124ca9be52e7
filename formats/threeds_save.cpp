#include <new>

#include "formats/chunks.h"
#include "formats/threeds.h"
#include "platform/platform.h"

void ThreeDsImage(std::span<const Vec3> positions, std::span<const Face> faces, std::vector<uint8_t>& image) {
    image.clear();
    image.reserve(41 + 12 * positions.size() + 8 * faces.size());
    const size_t main = BeginChunk(image, MainChunk);
    const size_t editor = BeginChunk(image, EditorChunk);
    const size_t object = BeginChunk(image, ObjectChunk);
    image.push_back(0);  // empty name
    const size_t mesh = BeginChunk(image, MeshChunk);
    const size_t vertexList = BeginChunk(image, VertexChunk);
    Append16(image, static_cast<uint16_t>(positions.size()));
    for (const Vec3& p : positions) {
        AppendFloat(image, p.x);
        AppendFloat(image, p.y);
        AppendFloat(image, p.z);
    }
    EndChunk(image, vertexList);
    const size_t faceList = BeginChunk(image, FaceChunk);
    Append16(image, static_cast<uint16_t>(faces.size()));
    for (const Face& f : faces) {
        Append16(image, f.a);
        Append16(image, f.b);
        Append16(image, f.c);
        Append16(image, 0);
    }
    EndChunk(image, faceList);
    EndChunk(image, mesh);
    EndChunk(image, object);
    EndChunk(image, editor);
    EndChunk(image, main);
}

bool Write3ds(const std::string& path, std::span<const Vec3> positions, std::span<const Face> faces,
              std::string* reason) {
    std::vector<uint8_t> image;
    try {
        ThreeDsImage(positions, faces, image);
    } catch (const std::bad_alloc&) {
        if (reason) *reason = "out of memory";
        return false;
    }
    return platform::ReplaceFile(path, image.data(), image.size(), reason);
}
