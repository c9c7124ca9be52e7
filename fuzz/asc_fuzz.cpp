// The ASC reader on arbitrary text: refused, or a consistent mesh with
// finite coordinates that the writer's text gives back, triangles exactly
// and coordinates to the six digits written.
#include <cmath>
#include <cstring>
#include <string>

#include "formats/asc.h"
#include "fuzz/mesh_check.h"

// Counts, allocates, then fills, as the mesh must have room before FillAsc writes. Either pass may
// refuse the text, which returns false; a failed allocation or a broken property stops the run
// instead.
static bool Read(const uint8_t* data, size_t size, Mesh& mesh) {
    uint32_t vertices = 0, faces = 0;
    if (!CountAsc(data, size, vertices, faces)) return false;
    FUZZ_CHECK(AllocateMesh(mesh, vertices, faces));
    if (!FillAsc(data, size, mesh)) return false;
    CheckAcceptedMesh(mesh, vertices, faces);
    for (uint32_t i = 0; i < vertices; ++i) {
        const Vec3& p = mesh.VertexArray[i];
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
    return true;
}

// The fixed part covers rounding to six decimals, the relative part float precision, which
// dominates for large values: near 1000 it allows about 0.00024, near 0 just 0.0000015.
static bool Close(float written, float read) {
    return std::fabs(written - read) <= 1.5e-6f + std::fabs(written) * 0x1p-22f;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Mesh mesh;
    // A refusal is a valid outcome, so the input ends here without a finding.
    if (!Read(data, size, mesh)) return 0;
    std::string text;
    FUZZ_CHECK(AscText({mesh.VertexArray.data(), mesh.VertexCount}, {mesh.FaceArray.data(), mesh.FaceCount}, text));
    for (char c : text) FUZZ_CHECK(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F));
    Mesh again;
    // The writer's own text must be accepted, through the same checks as the input.
    FUZZ_CHECK(Read(reinterpret_cast<const uint8_t*>(text.data()), text.size(), again));
    FUZZ_CHECK(again.VertexCount == mesh.VertexCount && again.FaceCount == mesh.FaceCount);
    // Compared as bytes, so face order and corner order must survive too.
    FUZZ_CHECK(std::memcmp(again.FaceArray.data(), mesh.FaceArray.data(), sizeof(Face) * mesh.FaceCount) == 0);
    for (uint32_t i = 0; i < mesh.VertexCount; ++i) {
        const Vec3 &a = mesh.VertexArray[i], &b = again.VertexArray[i];
        FUZZ_CHECK(Close(a.x, b.x) && Close(a.y, b.y) && Close(a.z, b.z));
    }
    return 0;
}
