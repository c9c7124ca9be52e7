/*
 * Turns a loose set of triangles into a mesh in two steps. JoinCoincidentCorners works on the set
 * in place, looking each joinable vertex up in a hash table and renumbering the triangles to the
 * vertices kept. MeshFromTriangles then checks the set, fills a new mesh, has SetModelLook add
 * materials and texture coordinates, and swaps the result in. Joining comes first, since the mesh
 * takes its counts from the set.
 */
#include "formats/triangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Equality is of bits, not of float values, so a NaN matches a NaN with the same bits and the key
// still agrees with its hash. Six 32-bit words leave no padding for memcmp to trip over.
struct PositionKey {
    uint32_t bits[6];
    bool operator==(const PositionKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};

struct PositionHash {
    size_t operator()(const PositionKey& k) const {
        uint64_t h = k.bits[0] * 0x9E3779B97F4A7C15ull;
        h = (h ^ k.bits[1]) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ k.bits[2]) * 0x165667B19E3779F9ull;
        h = (h ^ k.bits[3]) * 0x9E3779B97F4A7C15ull;
        h = (h ^ k.bits[4]) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ k.bits[5]) * 0x165667B19E3779F9ull;
        // Multiplication carries differences only upwards, while the table indexes by the low
        // bits, so the high half is folded down.
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

PositionKey KeyOf(const Vec3& v, const std::array<float, 2>& uv, uint32_t material) {
    PositionKey k;
    const float c[5] = {v.x + 0.0f, v.y + 0.0f, v.z + 0.0f, uv[0] + 0.0f, uv[1] + 0.0f};  // -0 + 0 is +0
    std::memcpy(k.bits, c, sizeof c);
    k.bits[5] = material;
    return k;
}

// The places seen so far and the vertex kept for each: open addressing over
// a power-of-two table of key numbers, half full at most. A model of a
// million corners spends much of its load here.
class CornerTable {
public:
    // The vertex kept for the key, or `fresh` after taking it as the key's.
    uint32_t FirstOf(const PositionKey& key, uint32_t fresh) {
        // Growing before the search leaves an empty slot, without which the probe for a new key
        // would never end. With 1024 slots, 512 keys fit; the next call sees 2 * 513 > 1024 and
        // doubles the table.
        if (2 * (keys_.size() + 1) > slots_.size()) Grow();
        const uint64_t h = PositionHash{}(key);
        for (size_t at = h & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const uint32_t slot = slots_[at];
            if (slot == 0) {
                slots_[at] = static_cast<uint32_t>(keys_.size() + 1);
                keys_.push_back(key);
                hashes_.push_back(h);
                kept_.push_back(fresh);
                return fresh;
            }
            // The stored hash is a cheap first test; the full key decides, since different keys
            // can share a hash.
            if (hashes_[slot - 1] == h && keys_[slot - 1] == key) return kept_[slot - 1];
        }
    }

private:
    void Grow() {
        std::vector<uint32_t> slots(std::max<size_t>(1024, 2 * slots_.size()), 0);
        for (size_t k = 0; k < keys_.size(); ++k) {
            // Keys already in the table are distinct, so reinserting them needs no comparison,
            // just the stored hash and the first free slot.
            size_t at = hashes_[k] & (slots.size() - 1);
            while (slots[at]) at = (at + 1) & (slots.size() - 1);
            slots[at] = static_cast<uint32_t>(k + 1);
        }
        slots_.swap(slots);
    }

    std::vector<uint32_t> slots_;  // 1 + the key's number; 0 is empty
    std::vector<PositionKey> keys_;
    std::vector<uint64_t> hashes_;
    std::vector<uint32_t> kept_;
};

}  // namespace

void JoinCoincidentCorners(TriangleSet& set, const std::vector<bool>& joinable) {
    const size_t count = set.vertices.size();
    const bool looks = set.uvs.size() == count;
    // A joinable vertex serves one face, whose material it takes.
    std::vector<uint32_t> material;
    // Without a texture coordinate for each vertex and a material for each triangle, this stays
    // empty and every key gets material 0.
    if (looks && set.materials.size() == set.triangles.size()) {
        material.assign(count, 0);
        for (size_t f = 0; f < set.triangles.size(); ++f)
            for (uint32_t index : set.triangles[f])
                if (index < count) material[index] = set.materials[f];
    }
    std::vector<uint32_t> target(count);
    std::vector<Vec3> kept;
    std::vector<std::array<float, 2>> keptUvs;
    kept.reserve(count);
    if (looks) keptUvs.reserve(count);
    CornerTable first;
    for (size_t i = 0; i < count; ++i) {
        const Vec3& v = set.vertices[i];
        if (i < joinable.size() && joinable[i]) {
            const PositionKey key =
                KeyOf(v, looks ? set.uvs[i] : std::array<float, 2>{}, material.empty() ? 0 : material[i]);
            const uint32_t fresh = static_cast<uint32_t>(kept.size());
            const uint32_t at = first.FirstOf(key, fresh);
            // Numbers in the table are all below kept.size(), so getting `fresh` back means the
            // key is new. Joinable vertices A, B, A give targets 0, 1, 0 and two kept vertices. A
            // vertex that is not joinable skips the table, so nothing later joins it either.
            if (at != fresh) {
                target[i] = at;
                continue;
            }
        }
        target[i] = static_cast<uint32_t>(kept.size());
        kept.push_back(v);
        if (looks) keptUvs.push_back(set.uvs[i]);
    }
    for (auto& t : set.triangles)
        for (uint32_t& index : t) index = target[index];
    set.vertices = std::move(kept);
    if (looks) set.uvs = std::move(keptUvs);
}

LoadStatus MeshFromTriangles(const TriangleSet& set, Mesh& mesh, std::string& reason) {
    const size_t vertices = set.vertices.size(), faces = set.triangles.size();
    // Tested before the counts are narrowed to 32 bits for AllocateMesh.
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
    // Filled apart from the caller's mesh, so a failed allocation leaves that one untouched.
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
    SetModelLook(set, fresh);
    std::swap(mesh, fresh);
    return LoadStatus::Ok;
}

void SetModelLook(const TriangleSet& set, Mesh& mesh) {
    mesh.look = {};
    // The old look is already cleared here, so a set without materials, or with a different number
    // of coordinates than vertices, leaves the mesh with none.
    if (set.looks.empty() || set.uvs.size() != mesh.VertexCount) return;
    ModelLook& look = mesh.look;
    look.materials.assign(set.looks.begin(), set.looks.begin() + std::min(set.looks.size(), MaxModelMaterials));
    const uint16_t last = static_cast<uint16_t>(look.materials.size() - 1);
    look.faceMaterials.assign(mesh.FaceCount, 0);
    // An index past the materials kept falls back to the last one: with three kept, 7 becomes 2.
    // Faces beyond the end of set.materials stay at 0.
    for (size_t f = 0; f < mesh.FaceCount && f < set.materials.size(); ++f)
        look.faceMaterials[f] = std::min(set.materials[f], last);
    look.uvs.resize(mesh.VertexCount);
    for (size_t i = 0; i < mesh.VertexCount; ++i) {
        // A coordinate that is no number lays the corner on the picture's corner.
        const auto& uv = set.uvs[i];
        look.uvs[i] = {std::isfinite(uv[0]) ? uv[0] : 0.0f, std::isfinite(uv[1]) ? uv[1] : 0.0f};
    }
    IndexVertexMaterials(mesh);
    look.ownByDefault = true;
    for (MaterialLook& m : look.materials) {
        // A texel buffer that is absent or too short is replaced whole by one of the base colour,
        // so each material ends up with at least MapTexelCount texels.
        if (!m.texels || m.texels->size() < MapTexelCount) m.texels = std::make_shared<const std::vector<uint32_t>>(MapTexelCount, m.baseColour);
        look.shown = look.shown || !m.textureName.empty();
    }
}
