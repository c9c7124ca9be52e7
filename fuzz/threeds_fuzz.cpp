// The 3DS chunk walk on arbitrary bytes: refused, or a consistent mesh that
// the program's own writer turns into a file that reads back the same.
#include <cstring>
#include <vector>

#include "formats/threeds.h"
#include "fuzz/mesh_check.h"

static bool Read(const uint8_t* data, size_t size, Mesh& mesh) {
    uint32_t vertices = 0, faces = 0;
    if (!Count3ds(data, size, vertices, faces)) return false;
    FUZZ_CHECK(AllocateMesh(mesh, vertices, faces));
    Fill3ds(data, size, mesh);
    CheckAcceptedMesh(mesh, vertices, faces);
    return true;
}

// The look of any bytes: empty, or coordinates and a known material for
// exactly the vertices and faces the mesh reader takes.
static void CheckLook(const uint8_t* data, size_t size, const Mesh* mesh) {
    const ThreeDsLook look = Read3dsLook(data, size);
    if (look.materials.empty()) {
        FUZZ_CHECK(look.uvs.empty() && look.faceMaterials.empty());
        return;
    }
    FUZZ_CHECK(look.materials.size() <= MaxModelMaterials);
    for (uint16_t m : look.faceMaterials) FUZZ_CHECK(m < look.materials.size());
    if (mesh) FUZZ_CHECK(look.uvs.size() == mesh->VertexCount && look.faceMaterials.size() == mesh->FaceCount);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Mesh mesh;
    const bool read = Read(data, size, mesh);
    CheckLook(data, size, read ? &mesh : nullptr);
    if (!read) return 0;
    std::vector<uint8_t> image;
    ThreeDsImage({mesh.VertexArray.data(), mesh.VertexCount}, {mesh.FaceArray.data(), mesh.FaceCount}, image);
    Mesh again;
    FUZZ_CHECK(Read(image.data(), image.size(), again));
    FUZZ_CHECK(again.VertexCount == mesh.VertexCount && again.FaceCount == mesh.FaceCount);
    FUZZ_CHECK(std::memcmp(again.VertexArray.data(), mesh.VertexArray.data(), sizeof(Vec3) * mesh.VertexCount) == 0);
    FUZZ_CHECK(std::memcmp(again.FaceArray.data(), mesh.FaceArray.data(), sizeof(Face) * mesh.FaceCount) == 0);
    return 0;
}
