// Our OBJ reader on arbitrary text: left to the library, refused, or a set
// whose corners are joined as the library's import joins them (first place
// first, each place and texture coordinate once), with a whole plain look
// when it has texture coordinates.
#include <cmath>
#include <cstring>
#include <string>

#include "formats/obj_reader.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TriangleSet set;
    std::string reason;
    const OwnReading read = ReadObj(data, size, set, reason);
    FUZZ_CHECK(!reason.empty() || read == OwnReading::Read);
    if (read != OwnReading::Read) return 0;
    FUZZ_CHECK(!set.triangles.empty());
    const bool looks = !set.uvs.empty();
    FUZZ_CHECK(!looks || (set.uvs.size() == set.vertices.size() && set.materials.size() == set.triangles.size() &&
                          set.looks.size() == 1));
    FUZZ_CHECK(looks || (set.materials.empty() && set.looks.empty()));
    TriangleSet corners;
    uint32_t next = 0;
    for (const auto& t : set.triangles) {
        std::array<uint32_t, 3> face;
        for (int k = 0; k < 3; ++k) {
            FUZZ_CHECK(t[k] < set.vertices.size());
            FUZZ_CHECK(t[k] <= next);
            if (t[k] == next) ++next;
            const Vec3& v = set.vertices[t[k]];
            FUZZ_CHECK(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            corners.vertices.push_back(v);
            if (looks) corners.uvs.push_back(set.uvs[t[k]]);
            face[k] = static_cast<uint32_t>(corners.vertices.size() - 1);
        }
        corners.triangles.push_back(face);
    }
    for (uint16_t m : set.materials) FUZZ_CHECK(m == 0);
    corners.materials = set.materials;
    FUZZ_CHECK(next == set.vertices.size());
    JoinCoincidentCorners(corners, std::vector<bool>(corners.vertices.size(), true));
    FUZZ_CHECK(corners.triangles == set.triangles && corners.vertices.size() == set.vertices.size());
    FUZZ_CHECK(std::memcmp(corners.vertices.data(), set.vertices.data(), sizeof(Vec3) * set.vertices.size()) == 0);
    FUZZ_CHECK(std::memcmp(corners.uvs.data(), set.uvs.data(), sizeof set.uvs[0] * set.uvs.size()) == 0);
    return 0;
}
