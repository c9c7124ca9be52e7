#include "mesh/mesh.h"

#include <new>

// Spare bytes behind the arrays read with 16-byte loads: 20 bytes, rounded
// up to whole records.
size_t VertexCapacity(uint32_t vertexCount) { return vertexCount + 2; }
size_t FaceCapacity(uint32_t faceCount) { return faceCount + (65536 + 5) / 6; }
size_t EdgeCapacity(uint32_t faceCount) { return 3 * static_cast<size_t>(faceCount) + 65536 / 4; }

template <typename T>
static void Renew(std::vector<T>& array, size_t count) {
    std::vector<T>().swap(array);
    array.assign(count, T{});
}

static bool RenewDerived(Mesh& mesh) {
    Renew(mesh.EdgeList, EdgeCapacity(mesh.FaceCount));
    Renew(mesh.FaceNormals, mesh.FaceCount);
    Renew(mesh.VertexNormals, mesh.VertexCount);
    Renew(mesh.RotatedNormals, mesh.VertexCount);
    Renew(mesh.ScreenVertices, VertexCapacity(mesh.VertexCount));
    Renew(mesh.TexCoords, static_cast<size_t>(mesh.VertexCount) + 5);
    mesh.EdgeCount = 0;
    return true;
}

bool AllocateMesh(Mesh& mesh) {
    try {
        Renew(mesh.VertexArray, VertexCapacity(mesh.VertexCount));
        Renew(mesh.FaceArray, FaceCapacity(mesh.FaceCount));
        return RenewDerived(mesh);
    } catch (const std::bad_alloc&) {
        uint16_t vertices = mesh.VertexCount, faces = mesh.FaceCount;
        ReleaseMesh(mesh);
        mesh.VertexCount = vertices;
        mesh.FaceCount = faces;
        return false;
    }
}

bool ReallocateDerived(Mesh& mesh) {
    try {
        return RenewDerived(mesh);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ReleaseMesh(Mesh& mesh) {
    std::vector<Vec3>().swap(mesh.VertexArray);
    std::vector<Face>().swap(mesh.FaceArray);
    std::vector<Edge>().swap(mesh.EdgeList);
    std::vector<Vec3>().swap(mesh.FaceNormals);
    std::vector<Vec3>().swap(mesh.VertexNormals);
    std::vector<Vec3>().swap(mesh.RotatedNormals);
    std::vector<Vec3>().swap(mesh.ScreenVertices);
    std::vector<TexCoord>().swap(mesh.TexCoords);
    mesh.EdgeCount = 0;
}
