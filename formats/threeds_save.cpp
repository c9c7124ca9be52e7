#include <new>

#include "formats/threeds.h"
#include "formats/threeds_writer.h"
#include "platform/platform.h"

namespace {

// A vertex list and a face list count their records in 16 bits.
constexpr size_t MaxObjectCount = 65535;

// Cuts a mesh too large for one object into objects of at most
// MaxObjectCount vertices and faces: faces in order, each with the vertices
// it uses, a vertex shared across a cut repeated in every object that uses
// it. Vertices no face uses belong to no object.
std::vector<ChunkBytes> SplitObjects(std::span<const Vec3> positions, std::span<const Face> faces) {
    std::vector<ChunkBytes> objects;
    constexpr uint32_t Absent = 0xFFFFFFFFu;
    std::vector<uint32_t> local(positions.size(), Absent);  // number in the object being filled
    std::vector<uint32_t> used;                             // its vertices, by global number
    std::vector<Vec3> points;
    std::vector<Face> part;
    auto flush = [&] {
        if (part.empty()) return;
        points.clear();
        for (uint32_t v : used) {
            points.push_back(positions[v]);
            local[v] = Absent;
        }
        objects.push_back(ThreeDsMeshObject("Object" + std::to_string(objects.size() + 1), points, part));
        used.clear();
        part.clear();
    };
    for (const Face& f : faces) {
        const uint32_t corners[3] = {f.a, f.b, f.c};
        size_t fresh = 0;
        for (int k = 0; k < 3; ++k)
            fresh += local[corners[k]] == Absent && (k == 0 || corners[k] != corners[0]) &&
                     (k < 2 || corners[2] != corners[1]);
        if (used.size() + fresh > MaxObjectCount || part.size() == MaxObjectCount) flush();
        Face mapped;
        uint32_t* slots[3] = {&mapped.a, &mapped.b, &mapped.c};
        for (int k = 0; k < 3; ++k) {
            uint32_t& l = local[corners[k]];
            if (l == Absent) {
                l = static_cast<uint32_t>(used.size());
                used.push_back(corners[k]);
            }
            *slots[k] = l;
        }
        part.push_back(mapped);
    }
    flush();
    return objects;
}

}  // namespace

void ThreeDsImage(std::span<const Vec3> positions, std::span<const Face> faces, std::vector<uint8_t>& image) {
    if (positions.size() <= MaxObjectCount && faces.size() <= MaxObjectCount)
        image = ThreeDsFile({ThreeDsMeshObject("", positions, faces)});
    else
        image = ThreeDsFile(SplitObjects(positions, faces));
}

bool Write3ds(const std::string& path, std::span<const Vec3> positions, std::span<const Face> faces,
              std::string* reason) {
    std::vector<uint8_t> image;
    try {
        ThreeDsImage(positions, faces, image);
    } catch (const std::bad_alloc&) {
        if (reason) *reason = "out of memory";
        return false;
    }
    return platform::ReplaceFile(path, image.data(), image.size(), reason);
}
