// Our STL reader on arbitrary bytes: left to the library, refused, or a set
// whose corners are joined as the library's import joins them (first place
// first, each place once) and which reads back the same from its binary form.
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "formats/exchange.h"
#include "formats/stl_reader.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TriangleSet set;
    std::string reason;
    const OwnReading read = ReadStl(data, size, set, reason);
    FUZZ_CHECK(!reason.empty() || read == OwnReading::Read);
    if (read != OwnReading::Read) return 0;
    FUZZ_CHECK(!set.triangles.empty() && set.uvs.empty() && set.materials.empty());
    // Corners as the file gave them, joined the library's way.
    TriangleSet corners;
    uint32_t next = 0;
    for (const auto& t : set.triangles) {
        std::array<uint32_t, 3> face;
        for (int k = 0; k < 3; ++k) {
            FUZZ_CHECK(t[k] < set.vertices.size());
            // Vertices are numbered in the order they first appear.
            FUZZ_CHECK(t[k] <= next);
            if (t[k] == next) ++next;
            const Vec3& v = set.vertices[t[k]];
            FUZZ_CHECK(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            corners.vertices.push_back(v);
            face[k] = static_cast<uint32_t>(corners.vertices.size() - 1);
        }
        corners.triangles.push_back(face);
    }
    FUZZ_CHECK(next == set.vertices.size());
    JoinCoincidentCorners(corners, std::vector<bool>(corners.vertices.size(), true));
    FUZZ_CHECK(corners.triangles == set.triangles && corners.vertices.size() == set.vertices.size());
    FUZZ_CHECK(std::memcmp(corners.vertices.data(), set.vertices.data(), sizeof(Vec3) * set.vertices.size()) == 0);

    std::vector<Face> faces;
    for (const auto& t : set.triangles) faces.push_back({t[0], t[1], t[2]});
    const std::vector<uint8_t> binary = EncodeStl(set.vertices, faces);
    TriangleSet again;
    FUZZ_CHECK(ReadStl(binary.data(), binary.size(), again, reason) == OwnReading::Read);
    FUZZ_CHECK(again.triangles == set.triangles && again.vertices.size() == set.vertices.size());
    FUZZ_CHECK(std::memcmp(again.vertices.data(), set.vertices.data(), sizeof(Vec3) * set.vertices.size()) == 0);
    return 0;
}
