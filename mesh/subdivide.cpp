#include "mesh/subdivide.h"

#include <algorithm>
#include <cmath>

#include "mesh/pair_table.h"

bool SubdivideFaces(const SubdivideInput& in, SubdivideResult& out) {
    if (in.vertexCount > SubdivideLimit || in.faceCount > SubdivideLimit) return false;
    const float xmin = std::min(in.area[0], in.area[2]), xmax = std::max(in.area[0], in.area[2]);
    const float ymin = std::min(in.area[1], in.area[3]), ymax = std::max(in.area[1], in.area[3]);

    std::vector<Vec3> positions(in.screenVertices, in.screenVertices + in.vertexCount);
    positions.reserve(in.vertexCount + 3 * static_cast<size_t>(in.faceCount));
    std::vector<Face> faces;
    faces.reserve(4 * static_cast<size_t>(in.faceCount));
    PairTable midpoints(3 * static_cast<size_t>(in.faceCount));

    auto qualifies = [&](uint16_t v) {
        if (in.facingOnly && !std::signbit(in.rotatedNormals[v].z)) return false;
        const Vec3& p = in.screenVertices[v];
        return p.x >= xmin && p.x < xmax && p.y >= ymin && p.y < ymax;
    };
    // New vertices are numbered in the order their edges are first met.
    auto midpoint = [&](uint16_t a, uint16_t b) {
        bool inserted = false;
        const uint16_t next = static_cast<uint16_t>(positions.size());
        const uint16_t m = midpoints.FindOrInsert(a, b, next, inserted);
        if (inserted) {
            const Vec3 p = positions[a], q = positions[b];
            positions.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
        }
        return m;
    };

    for (uint32_t i = 0; i < in.faceCount; ++i) {
        const Face f = in.faces[i];
        if (!qualifies(f.a) && !qualifies(f.b) && !qualifies(f.c)) {
            faces.push_back(f);
            continue;
        }
        const uint16_t ab = midpoint(f.a, f.b), bc = midpoint(f.b, f.c), ca = midpoint(f.a, f.c);
        faces.push_back({ca, f.a, ab});
        faces.push_back({bc, ab, f.b});
        faces.push_back({ca, ab, bc});
        faces.push_back({bc, f.c, ca});
    }

    const Matrix3 inverse = InvertMatrix3(in.rotation);
    TransformVectors(inverse, positions.data(), positions.data(), positions.size());
    out.vertices = std::move(positions);
    out.faces = std::move(faces);
    return true;
}
