/*
 * Grows, clears, releases and checks the arrays of one object, and grows the smaller per-frame
 * store beside them. Growth builds longer copies aside, swaps them in together and only then
 * raises capacities and counts, so a failed allocation changes nothing. A resize drops the edges
 * and the look, so builders resize first, then write faces, and index the vertex materials last.
 */
#include "mesh/mesh.h"

#include <algorithm>
#include <new>
#include <utility>

// Spare bytes behind the arrays read with 16-byte loads: 20 bytes, rounded
// up to whole records; 64 KiB behind the faces and the edges.
size_t VertexRecords(uint32_t vertexCapacity) { return vertexCapacity + 2; }
// A record is 4 bytes, so five of them give the 20 spare bytes.
size_t TexCoordRecords(uint32_t vertexCapacity) { return static_cast<size_t>(vertexCapacity) + 5; }
// Rounded up: 65,536 bytes at 12 a face take 5,462 spare records.
size_t FaceRecords(uint32_t faceCapacity) { return faceCapacity + (65536 + sizeof(Face) - 1) / sizeof(Face); }
// Three edges a face is the worst case, when no edge is shared; BuildEdgeList writes without a
// bounds check and relies on it.
size_t EdgeRecords(uint32_t faceCapacity) { return 3 * static_cast<size_t>(faceCapacity) + 65536 / sizeof(Edge); }

std::string TooManyForMesh(uint64_t vertices, uint64_t faces) {
    return "more than 16,777,215 vertices or faces (" + std::to_string(vertices) + " vertices, " +
           std::to_string(faces) + " faces)";
}

namespace {

// A longer copy of an array, zero behind the old records; made aside so
// that running out of memory leaves the original alone.
template <typename T>
std::vector<T> Lengthened(const std::vector<T>& array, size_t records) {
    // Never shorter than the source, or the copy below would run past the end.
    std::vector<T> longer(std::max(records, array.size()), T{});
    std::copy(array.begin(), array.end(), longer.begin());
    return longer;
}

}  // namespace

bool ResizeMesh(Mesh& mesh, uint32_t vertexCount, uint32_t faceCount) {
    if (vertexCount > MaxMeshCount || faceCount > MaxMeshCount) return false;
    if (vertexCount > mesh.vertexCapacity || faceCount > mesh.faceCapacity) {
        // Each capacity keeps its larger value, so growing one never shrinks the other: capacities
        // of 100 and 200 asked for 150 vertices and 50 faces become 150 and 200.
        const uint32_t vertices = std::max(vertexCount, mesh.vertexCapacity);
        const uint32_t faces = std::max(faceCount, mesh.faceCapacity);
        try {
            auto vertexArray = Lengthened(mesh.VertexArray, VertexRecords(vertices));
            auto faceArray = Lengthened(mesh.FaceArray, FaceRecords(faces));
            auto edgeList = Lengthened(mesh.EdgeList, EdgeRecords(faces));
            auto faceNormals = Lengthened(mesh.FaceNormals, faces);
            auto vertexNormals = Lengthened(mesh.VertexNormals, vertices);
            auto texCoords = Lengthened(mesh.TexCoords, TexCoordRecords(vertices));
            // Swapping vectors cannot throw, so once the six copies exist the mesh changes as a
            // whole; the old arrays are freed at the end of the block.
            mesh.VertexArray.swap(vertexArray);
            mesh.FaceArray.swap(faceArray);
            mesh.EdgeList.swap(edgeList);
            mesh.FaceNormals.swap(faceNormals);
            mesh.VertexNormals.swap(vertexNormals);
            mesh.TexCoords.swap(texCoords);
        } catch (const std::bad_alloc&) {
            return false;
        }
        mesh.vertexCapacity = vertices;
        mesh.faceCapacity = faces;
    }
    // When both counts fit the capacities, no array is touched and only the counts, the edges and
    // the look change.
    mesh.VertexCount = vertexCount;
    mesh.FaceCount = faceCount;
    mesh.EdgeCount = 0;
    mesh.look = {};
    return true;
}

// Readers index these lists by vertex or face without checking again, so a single list of the
// wrong length makes the whole look count as absent.
bool HasModelLook(const Mesh& mesh) {
    const ModelLook& look = mesh.look;
    return !look.materials.empty() && look.uvs.size() == mesh.VertexCount &&
           look.faceMaterials.size() == mesh.FaceCount && look.vertexMaterials.size() == mesh.VertexCount;
}

void IndexVertexMaterials(Mesh& mesh) {
    ModelLook& look = mesh.look;
    // Vertices that no face names keep material 0, as all do when the face list does not match the
    // mesh.
    look.vertexMaterials.assign(mesh.VertexCount, 0);
    if (look.faceMaterials.size() != mesh.FaceCount) return;
    for (size_t f = 0; f < mesh.FaceCount; ++f) {
        const Face& face = mesh.FaceArray[f];
        for (const auto index : {face.a, face.b, face.c})
            if (index < mesh.VertexCount) look.vertexMaterials[index] = look.faceMaterials[f];
    }
}

// Releasing first means old and new arrays are never held together, and starting from zero
// capacity makes the new capacities exact. The old object is lost even when this returns false.
bool AllocateMesh(Mesh& mesh, uint32_t vertexCount, uint32_t faceCount) {
    ReleaseMesh(mesh);
    return ResizeMesh(mesh, vertexCount, faceCount);
}

// Overwrites in place: lengths and capacities stay, no memory is allocated, and the look is left
// alone.
void ReallocateDerived(Mesh& mesh) {
    std::fill(mesh.EdgeList.begin(), mesh.EdgeList.end(), Edge{});
    std::fill(mesh.FaceNormals.begin(), mesh.FaceNormals.end(), Vec3{});
    std::fill(mesh.VertexNormals.begin(), mesh.VertexNormals.end(), Vec3{});
    std::fill(mesh.TexCoords.begin(), mesh.TexCoords.end(), TexCoord{});
    mesh.EdgeCount = 0;
}

void ReleaseMesh(Mesh& mesh) { mesh = Mesh{}; }

// Returns the first fault found. The order matters: counts are held to capacities and capacities
// to array lengths before the loops below index the arrays by count. The look is not examined.
const char* MeshFault(const Mesh& mesh) {
    if (mesh.VertexCount > mesh.vertexCapacity) return "vertex count above capacity";
    if (mesh.FaceCount > mesh.faceCapacity) return "face count above capacity";
    // An empty store has no arrays at all.
    if (mesh.vertexCapacity > 0 && (mesh.VertexArray.size() < VertexRecords(mesh.vertexCapacity) ||
                                    mesh.VertexNormals.size() < mesh.vertexCapacity ||
                                    mesh.TexCoords.size() < TexCoordRecords(mesh.vertexCapacity)))
        return "vertex array shorter than its capacity";
    if (mesh.faceCapacity > 0 &&
        (mesh.FaceArray.size() < FaceRecords(mesh.faceCapacity) || mesh.FaceNormals.size() < mesh.faceCapacity ||
         mesh.EdgeList.size() < EdgeRecords(mesh.faceCapacity)))
        return "face array shorter than its capacity";
    // Edges have no capacity field of their own, so the list's length is the limit.
    if (mesh.EdgeCount > mesh.EdgeList.size()) return "more edges than the edge list holds";
    const uint32_t v = mesh.VertexCount;
    for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face& face = mesh.FaceArray[f];
        if (face.a >= v || face.b >= v || face.c >= v) return "face index at or above the vertex count";
    }
    for (uint32_t e = 0; e < mesh.EdgeCount; ++e)
        if (EdgeFirst(mesh.EdgeList[e]) >= v || EdgeSecond(mesh.EdgeList[e]) >= v)
            return "edge index at or above the vertex count";
    return nullptr;
}

// The old contents are not copied, since each frame rewrites them. When memory runs out the
// previous arrays and capacity stay usable.
bool ReserveFrameVertices(FrameVertices& frame, uint32_t vertexCount) {
    if (vertexCount <= frame.capacity) return true;
    try {
        std::vector<Vec3> screen(VertexRecords(vertexCount), Vec3{});
        std::vector<Vec3> normals(vertexCount, Vec3{});
        frame.ScreenVertices.swap(screen);
        frame.RotatedNormals.swap(normals);
    } catch (const std::bad_alloc&) {
        return false;
    }
    frame.capacity = vertexCount;
    return true;
}
