#include "mesh/weld.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t None = 0xFFFFFFFFu;

// Cells a little wider than twice the farthest a merge can reach, so that
// the points a vertex can absorb lie in its own cell or in the neighbour on
// the side of the cell it is nearer to: eight cells per vertex.
struct Grid {
    static constexpr int64_t Limit = (int64_t{1} << 20) - 2;  // neighbours stay inside 21 bits
    double width = 1.0;

    int64_t Cell(float p, int64_t& other) const {
        const double f = static_cast<double>(p) / width;
        double q = std::floor(f);
        if (!(q == q)) q = 0;  // NaN merges with nothing; any cell will do
        const bool lower = f - q < 0.5;
        // Clamped points share the edge cell, which keeps every candidate
        // findable; only the speed suffers.
        const int64_t c = q < -Limit ? -Limit : q > Limit ? Limit : static_cast<int64_t>(q);
        other = lower ? c - 1 : c + 1;
        return c;
    }
};

uint64_t Key(int64_t x, int64_t y, int64_t z) {
    const int64_t bias = int64_t{1} << 20;
    return static_cast<uint64_t>(x + bias) << 42 | static_cast<uint64_t>(y + bias) << 21 |
           static_cast<uint64_t>(z + bias);
}

// Open-addressed map from cell key to the first active vertex in that cell.
class CellTable {
public:
    explicit CellTable(size_t expected) {
        size_t size = 16;
        while (size < 4 * expected) size *= 2;
        keys_.assign(size, Free);
        heads_.assign(size, None);
        mask_ = size - 1;
    }

    // The slot of a key, or None when absent.
    uint32_t Find(uint64_t key) const {
        for (size_t i = Hash(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return static_cast<uint32_t>(i);
            if (keys_[i] == Free) return None;
        }
    }

    uint32_t FindOrAdd(uint64_t key) {
        for (size_t i = Hash(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return static_cast<uint32_t>(i);
            if (keys_[i] == Free) {
                keys_[i] = key;
                return static_cast<uint32_t>(i);
            }
        }
    }

    uint32_t& Head(uint32_t slot) { return heads_[slot]; }

private:
    static constexpr uint64_t Free = ~uint64_t{0};  // keys use 63 bits
    size_t Hash(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_; }
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> heads_;
    size_t mask_ = 0;
};

bool Absorbs(const Vec3& later, const Vec3& earlier, float t) {
    return later.x - t < earlier.x && earlier.x <= later.x + t && later.y - t < earlier.y &&
           earlier.y <= later.y + t && later.z - t < earlier.z && earlier.z <= later.z + t;
}

// The new number of every old vertex and the survivors compacted in order;
// survivors, when given, gets the old number of each one kept.
uint32_t Compact(Vec3* vertices, uint32_t vertexCount, const std::vector<uint32_t>& target, Face* faces,
                 uint32_t faceCount, std::vector<uint32_t>* survivors = nullptr) {
    std::vector<uint32_t> number(vertexCount, None);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        if (target[i] != i) continue;
        number[i] = kept;
        vertices[kept++] = vertices[i];
        if (survivors) survivors->push_back(i);
    }
    auto renumber = [&](uint32_t& index) {
        if (index < vertexCount) index = number[target[index]];
    };
    for (uint32_t f = 0; f < faceCount; ++f) {
        renumber(faces[f].a);
        renumber(faces[f].b);
        renumber(faces[f].c);
    }
    return kept;
}

}  // namespace

uint32_t WeldVertices(Vec3* vertices, uint32_t vertexCount, Face* faces, uint32_t faceCount, float tolerance) {
    if (vertexCount == 0 || !(tolerance > 0.0f)) return vertexCount;
    const double t = tolerance;

    // The float test p_i - t < p_j <= p_i + t rounds its bounds, so a merge
    // can reach a hair beyond t; the cells allow for that.
    double largest = 0;
    for (uint32_t i = 0; i < vertexCount; ++i)
        for (float c : {vertices[i].x, vertices[i].y, vertices[i].z})
            if (std::isfinite(c)) largest = std::fmax(largest, std::fabs(c));
    Grid grid;
    const double reach = t * (1.0 + 1e-6) + (largest + t) * 1e-6;
    grid.width = std::isfinite(reach) ? 2.0 * reach : 1.0;
    const bool everything = !std::isfinite(reach);  // an infinite box holds every finite point

    std::vector<uint32_t> parent(vertexCount, None);
    std::vector<uint32_t> next(vertexCount, None), previous(vertexCount, None), slotOf(vertexCount, None);
    CellTable cells(vertexCount);

    auto unlink = [&](uint32_t j) {
        if (previous[j] != None)
            next[previous[j]] = next[j];
        else
            cells.Head(slotOf[j]) = next[j];
        if (next[j] != None) previous[next[j]] = previous[j];
    };

    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Vec3& p = vertices[i];
        int64_t other[3];
        int64_t own[3] = {grid.Cell(p.x, other[0]), grid.Cell(p.y, other[1]), grid.Cell(p.z, other[2])};
        if (everything) own[0] = own[1] = own[2] = other[0] = other[1] = other[2] = 0;
        for (int corner = 0; corner < 8; ++corner) {
            const int64_t cx = corner & 1 ? other[0] : own[0];
            const int64_t cy = corner & 2 ? other[1] : own[1];
            const int64_t cz = corner & 4 ? other[2] : own[2];
            if (everything && corner != 0) break;
            const uint32_t slot = cells.Find(Key(cx, cy, cz));
            if (slot == None) continue;
            for (uint32_t j = cells.Head(slot); j != None;) {
                const uint32_t after = next[j];
                if (Absorbs(p, vertices[j], tolerance)) {
                    parent[j] = i;
                    unlink(j);
                }
                j = after;
            }
        }
        const uint32_t slot = cells.FindOrAdd(Key(own[0], own[1], own[2]));
        slotOf[i] = slot;
        next[i] = cells.Head(slot);
        if (next[i] != None) previous[next[i]] = i;
        cells.Head(slot) = i;
    }

    // A vertex ends where the last of its chain of absorbers stays.
    std::vector<uint32_t> target(vertexCount);
    for (uint32_t i = vertexCount; i-- > 0;) target[i] = parent[i] == None ? i : target[parent[i]];
    return Compact(vertices, vertexCount, target, faces, faceCount);
}

namespace {

uint32_t RemoveUnused(Vec3* vertices, uint32_t vertexCount, Face* faces, uint32_t faceCount,
                      std::vector<uint32_t>* survivors) {
    std::vector<uint32_t> target(vertexCount, None);
    auto mark = [&](uint32_t index) {
        if (index < vertexCount) target[index] = index;
    };
    for (uint32_t f = 0; f < faceCount; ++f) {
        mark(faces[f].a);
        mark(faces[f].b);
        mark(faces[f].c);
    }
    return Compact(vertices, vertexCount, target, faces, faceCount, survivors);
}

}  // namespace

uint32_t RemoveUnusedVertices(Vec3* vertices, uint32_t vertexCount, Face* faces, uint32_t faceCount) {
    return RemoveUnused(vertices, vertexCount, faces, faceCount, nullptr);
}

void RemoveUnusedMeshVertices(Mesh& mesh) {
    const bool look = HasModelLook(mesh);
    ModelLook carried = look ? std::move(mesh.look) : ModelLook{};
    std::vector<uint32_t> survivors;
    if (look) survivors.reserve(mesh.VertexCount);
    const uint32_t kept = RemoveUnused(mesh.VertexArray.data(), mesh.VertexCount, mesh.FaceArray.data(),
                                       mesh.FaceCount, look ? &survivors : nullptr);
    ResizeMesh(mesh, kept, mesh.FaceCount);  // fewer vertices: never reallocates
    if (!look) return;
    // Survivors keep their order, so each coordinate moves down to its new number.
    for (uint32_t i = 0; i < kept; ++i) carried.uvs[i] = carried.uvs[survivors[i]];
    carried.uvs.resize(kept);
    mesh.look = std::move(carried);
    IndexVertexMaterials(mesh);
}
