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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Mesh mesh;
    if (!Read(data, size, mesh)) return 0;
    std::vector<uint8_t> image;
    ThreeDsImage({mesh.VertexArray.data(), mesh.VertexCount}, {mesh.FaceArray.data(), mesh.FaceCount}, image);
    Mesh again;
    FUZZ_CHECK(Read(image.data(), image.size(), again));
    FUZZ_CHECK(again.VertexCount == mesh.VertexCount && again.FaceCount == mesh.FaceCount);
    FUZZ_CHECK(std::memcmp(again.VertexArray.data(), mesh.VertexArray.data(), sizeof(Vec3) * mesh.VertexCount) == 0);
    FUZZ_CHECK(std::memcmp(again.FaceArray.data(), mesh.FaceArray.data(), sizeof(Face) * mesh.FaceCount) == 0);
    return 0;
}
