// Writes samples/torus_knot.3ds: a (2, 3) torus knot tube as one 3DS mesh
// object, so that a fresh checkout has something of our own to show.
//   make_sample OUTPUT.3ds
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/threeds_writer.h"

namespace {

// Sweeps a circle along a closed knot curve and saves the resulting tube. Knot gives the centre
// line; main builds a ring of vertices around each centre, joins neighbouring rings with
// triangles, and then encodes and writes the mesh. The faces refer to vertices by position, so
// both loops must keep the same ring-by-ring order.
struct P {
    double x, y, z;
};

P Knot(double t) {
    const double p = 2, q = 3;
    // The distance from the z axis stays between 1 and 3, so the horizontal speed never reaches
    // zero; main relies on this for its frame. Knot(0) is (3, 0, 0).
    double r = 2 + std::cos(q * t);
    return {r * std::cos(p * t), r * std::sin(p * t), -std::sin(q * t)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT.3ds\n");
        return 2;
    }
    const int rings = 160, sides = 12;
    const double tube = 0.45, pi = 3.14159265358979323846;
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    for (int i = 0; i < rings; ++i) {
        double t = 2 * pi * i / rings;
        // A second point slightly ahead gives the tangent by difference; normalising removes the
        // step length.
        P c = Knot(t), n = Knot(t + 1e-4);
        P d = {n.x - c.x, n.y - c.y, n.z - c.z};
        double dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / dl, d.y / dl, d.z / dl};
        // A frame around the tangent: any vector not parallel to it.
        P a = {0, 0, 1};
        // The cross product with the z axis would be zero for a vertical tangent, which this curve
        // never has.
        P u = {d.y * a.z - d.z * a.y, d.z * a.x - d.x * a.z, d.x * a.y - d.y * a.x};
        double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        u = {u.x / ul, u.y / ul, u.z / ul};
        P v = {d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
        for (int j = 0; j < sides; ++j) {
            double s = 2 * pi * j / sides;
            vertices.push_back({static_cast<float>(c.x + tube * (std::cos(s) * u.x + std::sin(s) * v.x)),
                                static_cast<float>(c.y + tube * (std::cos(s) * u.y + std::sin(s) * v.y)),
                                static_cast<float>(c.z + tube * (std::cos(s) * u.z + std::sin(s) * v.z))});
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < sides; ++j) {
            // Both neighbours wrap around, closing the ring and the tube: i = 159, j = 11 gives
            // 1919, 1908, 11 and 0. The largest index, 1919, fits 16 bits.
            uint16_t a = static_cast<uint16_t>(i * sides + j);
            uint16_t b = static_cast<uint16_t>(i * sides + (j + 1) % sides);
            uint16_t c = static_cast<uint16_t>(((i + 1) % rings) * sides + j);
            uint16_t d = static_cast<uint16_t>(((i + 1) % rings) * sides + (j + 1) % sides);
            faces.push_back({a, c, b});
            faces.push_back({b, c, d});
        }
    }
    const std::vector<uint8_t> file = ThreeDsFile({ThreeDsMeshObject("knot", vertices, faces)});
    FILE* out = std::fopen(argv[1], "wb");
    // Closing is tested too, because buffered bytes may fail to reach the disk only then.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
