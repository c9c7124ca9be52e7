#include "formats/triangles.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The bits of a position, with -0 taken as +0.
struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};

PositionKey KeyOf(const Vec3& v) {
    PositionKey k;
    const float c[3] = {v.x + 0.0f, v.y + 0.0f, v.z + 0.0f};  // -0 + 0 is +0
    std::memcpy(k.bits, c, sizeof k.bits);
    return k;
}

uint64_t Hash(const PositionKey& k) {
    uint64_t h = k.bits[0] * 0x9E3779B97F4A7C15ull;
    h = (h ^ k.bits[1]) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ k.bits[2]) * 0x165667B19E3779F9ull;
    return h ^ (h >> 32);
}

}  // namespace

void JoinCoincidentCorners(TriangleSet& set, const std::vector<bool>& joinable) {
    const size_t count = set.vertices.size();
    std::vector<uint32_t> target(count);
    std::vector<Vec3> kept;
    kept.reserve(count);
    // Open addressing over the kept vertices' numbers: a model of millions
    // of corners is joined in one pass over flat arrays.
    constexpr uint32_t Free = 0xFFFFFFFFu;
    size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    std::vector<uint32_t> first(slots, Free);
    const size_t mask = slots - 1;
    for (size_t i = 0; i < count; ++i) {
        const Vec3& v = set.vertices[i];
        if (i < joinable.size() && joinable[i]) {
            const PositionKey key = KeyOf(v);
            size_t slot = static_cast<size_t>(Hash(key)) & mask;
            while (first[slot] != Free && !(KeyOf(kept[first[slot]]) == key)) slot = (slot + 1) & mask;
            if (first[slot] != Free) {
                target[i] = first[slot];
                continue;
            }
            first[slot] = static_cast<uint32_t>(kept.size());
        }
        target[i] = static_cast<uint32_t>(kept.size());
        kept.push_back(v);
    }
    for (auto& t : set.triangles)
        for (uint32_t& index : t) index = target[index];
    set.vertices = std::move(kept);
}

LoadStatus MeshFromTriangles(const TriangleSet& set, Mesh& mesh, std::string& reason) {
    const size_t vertices = set.vertices.size(), faces = set.triangles.size();
    if (vertices > MaxMeshCount || faces > MaxMeshCount) {
        reason = TooManyForMesh(vertices, faces);
        return LoadStatus::Refused;
    }
    if (faces == 0) {
        reason = "no triangles";
        return LoadStatus::Refused;
    }
    for (const Vec3& v : set.vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            reason = "a coordinate that is not a finite number";
            return LoadStatus::Refused;
        }
    }
    for (const auto& t : set.triangles) {
        for (uint32_t index : t) {
            if (index >= vertices) {
                reason = "a face naming a vertex that does not exist";
                return LoadStatus::Refused;
            }
        }
    }
    Mesh fresh;
    if (!AllocateMesh(fresh, static_cast<uint32_t>(vertices), static_cast<uint32_t>(faces))) {
        reason = "out of memory";
        return LoadStatus::OutOfMemory;
    }
    std::copy(set.vertices.begin(), set.vertices.end(), fresh.VertexArray.begin());
    for (size_t i = 0; i < faces; ++i) {
        const auto& t = set.triangles[i];
        fresh.FaceArray[i] = {t[0], t[1], t[2]};
    }
    std::swap(mesh, fresh);
    return LoadStatus::Ok;
}
