// Our OBJ reader on arbitrary text: left to the library, refused, or a set
// whose corners are joined (each place and texture coordinate once, every
// vertex used), with a whole plain look when it has texture coordinates; a
// first part of it never leaves to the library a file the reader keeps.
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
    // A first part gives the file to the library only when the whole goes there.
    for (size_t cut = 0, cuts = 0; cut <= size && cuts < 64; ++cut) {
        if (cut < size && data[cut] != '\n' && cut != size / 2) continue;
        ++cuts;
        FUZZ_CHECK(!ObjLeftToLibrary(data, cut) || read == OwnReading::LeftToLibrary);
    }
    if (read != OwnReading::Read) return 0;
    FUZZ_CHECK(!set.triangles.empty());
    const bool looks = !set.uvs.empty();
    FUZZ_CHECK(!looks || (set.uvs.size() == set.vertices.size() && set.materials.size() == set.triangles.size() &&
                          set.looks.size() == 1));
    FUZZ_CHECK(looks || (set.materials.empty() && set.looks.empty()));
    // Every vertex serves a face, and no two are the same place: joining
    // them again changes nothing. (Their order is the corners' order in the
    // file, which a polygon's triangles do not show.)
    std::vector<bool> used(set.vertices.size(), false);
    for (const auto& t : set.triangles)
        for (uint32_t index : t) {
            FUZZ_CHECK(index < set.vertices.size());
            used[index] = true;
        }
    for (size_t i = 0; i < set.vertices.size(); ++i) {
        const Vec3& v = set.vertices[i];
        FUZZ_CHECK(used[i] && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
    for (uint16_t m : set.materials) FUZZ_CHECK(m == 0);
    TriangleSet again = set;
    JoinCoincidentCorners(again, std::vector<bool>(again.vertices.size(), true));
    FUZZ_CHECK(again.triangles == set.triangles && again.vertices.size() == set.vertices.size());
    return 0;
}
