/*
 * Splits triangles chosen on screen into four and hands back a complete new vertex and face list,
 * along with where each new record came from. Selection runs once to count the split faces and
 * size the buffers, then again to build them. Midpoints are made in view space, and all positions
 * are rotated back together at the end. The look is carried over in a separate step that reads the
 * recorded origins.
 */
#include "mesh/subdivide.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "mesh/pair_table.h"

namespace {

bool Refuse(std::string* reason, const char* why) {
    if (reason) *reason = why;
    return false;
}

constexpr const char* TooLarge = "the result would have more than 16,777,215 vertices or faces";

}  // namespace

// Needs the look of the mesh that was split: midpoint ends are original vertices, so they index
// its coordinates directly. vertexMaterials stays empty, so HasModelLook rejects a non-empty
// result until IndexVertexMaterials has run on the new faces.
ModelLook SubdividedLook(const ModelLook& look, const SubdivideResult& out) {
    ModelLook result;
    result.materials = look.materials;
    result.shown = look.shown;
    result.ownByDefault = look.ownByDefault;
    result.uvs = look.uvs;
    for (const auto& [a, b] : out.midpointOf)
        result.uvs.push_back({(look.uvs[a][0] + look.uvs[b][0]) / 2, (look.uvs[a][1] + look.uvs[b][1]) / 2});
    result.faceMaterials.reserve(out.faceSource.size());
    for (uint32_t f : out.faceSource) result.faceMaterials.push_back(look.faceMaterials[f]);
    return result;
}

bool SubdivideFaces(const SubdivideInput& in, SubdivideResult& out, std::string* reason) {
    if (in.vertexCount > MaxMeshCount || in.faceCount > MaxMeshCount) return Refuse(reason, TooLarge);
    const float xmin = std::min(in.area[0], in.area[2]), xmax = std::max(in.area[0], in.area[2]);
    const float ymin = std::min(in.area[1], in.area[3]), ymax = std::max(in.area[1], in.area[3]);

    // Left and top edges are inside, right and bottom outside: an area dragged from x 300 back to
    // 100 takes 100 but not 300, and one of zero width takes nothing.
    auto qualifies = [&](uint32_t v) {
        if (in.facingOnly && !std::signbit(in.rotatedNormals[v].z)) return false;
        const Vec3& p = in.screenVertices[v];
        return p.x >= xmin && p.x < xmax && p.y >= ymin && p.y < ymax;
    };
    // One corner is enough. A face with none stays whole even when its neighbour splits their
    // shared edge.
    auto splits = [&](const Face& f) { return qualifies(f.a) || qualifies(f.b) || qualifies(f.c); };

    // Each split face adds three faces and at most three vertices: the faces
    // are known exactly before anything is built, the vertices only once the
    // shared edges are found.
    size_t split = 0;
    for (uint32_t i = 0; i < in.faceCount; ++i) split += splits(in.faces[i]);
    // One face becomes four, a gain of three: 10 faces with 4 split give 22.
    if (in.faceCount + 3 * split > MaxMeshCount) return Refuse(reason, TooLarge);

    try {
        std::vector<Vec3> positions(in.screenVertices, in.screenVertices + in.vertexCount);
        // Room for the case where no edge is shared, capped one above the limit because a larger
        // result is refused anyway.
        positions.reserve(std::min<size_t>(in.vertexCount + 3 * split, MaxMeshCount + size_t{1}));
        std::vector<Face> faces;
        faces.reserve(in.faceCount + 3 * split);
        std::vector<std::array<uint32_t, 2>> midpointOf;
        std::vector<uint32_t> faceSource;
        faceSource.reserve(in.faceCount + 3 * split);
        // This table cannot grow, so it is sized for the most edges that can be met; it stays at
        // most half full and a probe always reaches a free slot.
        PairTable midpoints(3 * split);

        // New vertices are numbered in the order their edges are first met.
        auto midpoint = [&](uint32_t a, uint32_t b) {
            bool inserted = false;
            const uint32_t next = static_cast<uint32_t>(positions.size());
            // The pair is unordered, so a neighbour walking the edge the other way gets the same
            // vertex and no seam opens.
            const uint32_t m = midpoints.FindOrInsert(a, b, next, inserted);
            if (inserted) {
                const Vec3 p = positions[a], q = positions[b];
                positions.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
                midpointOf.push_back({a, b});
            }
            return m;
        };

        for (uint32_t i = 0; i < in.faceCount; ++i) {
            const Face f = in.faces[i];
            if (!splits(f)) {
                faces.push_back(f);
                faceSource.push_back(i);
                continue;
            }
            const uint32_t ab = midpoint(f.a, f.b), bc = midpoint(f.b, f.c), ca = midpoint(f.a, f.c);
            // All four keep the winding of the original, so their normals point the same way.
            faces.push_back({ca, f.a, ab});
            faces.push_back({bc, ab, f.b});
            faces.push_back({ca, ab, bc});
            faces.push_back({bc, f.c, ca});
            // One entry per face pushed, keeping faceSource in step with faces.
            faceSource.insert(faceSource.end(), 4, i);
        }
        if (positions.size() > MaxMeshCount) return Refuse(reason, TooLarge);

        const Matrix3 inverse = InvertMatrix3(in.rotation);
        TransformVectors(inverse, positions.data(), positions.data(), positions.size());
        // The result is first written here, after the last refusal, so a failure leaves it as it
        // was.
        out.vertices = std::move(positions);
        out.faces = std::move(faces);
        out.midpointOf = std::move(midpointOf);
        out.faceSource = std::move(faceSource);
    } catch (const std::bad_alloc&) {
        return Refuse(reason, "out of memory");
    }
    return true;
}
