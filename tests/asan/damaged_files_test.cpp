// Damaged versions of model files, our own and real ones, read under the
// address and undefined-behaviour sanitizers: each must be refused or read
// into a consistent mesh, never crash, hang or touch memory outside its
// arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shared_models.h"
#include "formats/threeds.h"
#include "tests/support/threeds_files.h"

namespace {

struct Model {
    std::string name;
    Bytes bytes;
};

// Our own files always, the real ones when they are there.
std::vector<Model> Models() {
    std::vector<Model> models = {{"scene", SceneFile()},
                                 {"two cubes", ExporterFile({CubeObject("a", 0), CubeObject("b", 10)})}};
    if (SharedModelsFound())
        for (const char* name : {"fels.3ds", "test1.3ds", "RotatingCube.3DS", "cubes_with_alpha.3DS",
                                 "cube_with_diffuse_texture.3DS"}) {
            std::ifstream in(SharedModel(name), std::ios::binary);
            models.push_back({name, Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
        }
    return models;
}

uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void Set16(Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Set32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

struct Header {
    size_t at, parentEnd;
    uint16_t id;
};

// Every chunk header of an intact file, found through the chunks that hold
// sub-chunks, so that damage can be aimed at lengths and counts.
void Headers(const Bytes& b, size_t pos, size_t end, std::vector<Header>& out) {
    while (pos + 6 <= end) {
        uint16_t id = Get16(b, pos);
        uint32_t length = Get32(b, pos + 2);
        if (length < 6 || length > end - pos) return;
        out.push_back({pos, end, id});
        size_t inner = pos + 6;
        switch (id) {
            case 0x4D4D: case 0x3D3D: case 0x4100: case 0xB000: break;
            case 0x4000:
                while (inner < pos + length && b[inner] != 0) ++inner;
                ++inner;
                break;
            case 0x4120: inner += 2 + 8 * size_t{Get16(b, inner)}; break;
            default: inner = pos + length;
        }
        Headers(b, inner, pos + length, out);
        pos += length;
    }
}

struct Checker {
    size_t runs = 0, accepted = 0, faults = 0;
    std::string firstFault;
    // Arrays reserved for the last totals; most damage leaves the totals as
    // they were, and a reservation costs far more than a read.
    Mesh mesh;
    uint32_t reservedVertices = 0, reservedFaces = 0;

    void Fault(const std::string& what, const std::string& why) {
        if (faults++ == 0) firstFault = what + ": " + why;
    }

    void operator()(const Bytes& b, const std::string& what) {
        ++runs;
        uint32_t vertices = 0, faces = 0;
        if (!Count3ds(b.data(), b.size(), vertices, faces)) {
            if (vertices != 0 || faces != 0) Fault(what, "refused with counts left set");
            return;
        }
        ++accepted;
        if (faces == 0 || vertices > MaxMeshCount || faces > MaxMeshCount) return Fault(what, "accepted impossible totals");
        if (vertices != reservedVertices || faces != reservedFaces) {
            if (!AllocateMesh(mesh, vertices, faces)) return Fault(what, "reservation failed");
            reservedVertices = vertices;
            reservedFaces = faces;
        }
        Fill3ds(b.data(), b.size(), mesh);
        if (mesh.VertexCount != vertices || mesh.FaceCount != faces) return Fault(what, "fill disagrees with count");
        for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
            const Face& face = mesh.FaceArray[f];
            if (face.a >= vertices || face.b >= vertices || face.c >= vertices)
                return Fault(what, "index out of range");
        }
    }
};

std::string Where(const std::string& model, const char* damage, size_t at, uint64_t value) {
    std::ostringstream s;
    s << model << " " << damage << " at " << at << " = " << value;
    return s.str();
}

TEST(DamagedFiles, RefusedOrReadConsistently) {
    for (const auto& [model, intact] : Models()) {
        SCOPED_TRACE(model);
        ASSERT_FALSE(intact.empty()) << "missing model file";
        Checker check;
        check(intact, model);
        ASSERT_EQ(check.accepted, 1u);

        // Cut short: as it stands (the length test refuses) and with the main
        // length made to match, so that the walk meets the cut.
        for (size_t length = 0; length < intact.size(); ++length) {
            Bytes cut(intact.begin(), intact.begin() + length);
            check(cut, Where(model, "cut", length, 0));
            if (length >= 6) {
                Set32(cut, 2, static_cast<uint32_t>(length));
                check(cut, Where(model, "cut, main length fitted", length, 0));
            }
        }

        // Every byte flipped, and the low bit of every byte.
        for (size_t at = 0; at < intact.size(); ++at) {
            for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x01}}) {
                Bytes b = intact;
                b[at] ^= mask;
                check(b, Where(model, "flip", at, mask));
            }
        }

        std::vector<Header> headers;
        Headers(intact, 0, intact.size(), headers);
        for (const Header& h : headers) {
            const uint32_t length = Get32(intact, h.at + 2);
            const uint32_t room = static_cast<uint32_t>(h.parentEnd - h.at);
            for (uint32_t value : {0u, 5u, 6u, 7u, length - 1, length + 1, room, room + 1, 0x80000000u, 0xFFFFFFFFu}) {
                Bytes b = intact;
                Set32(b, h.at + 2, value);
                check(b, Where(model, "length", h.at, value));
            }
            // Any chunk taken for one the reader looks into.
            for (uint16_t id : {0x3D3D, 0x4000, 0x4100, 0x4110, 0x4120}) {
                Bytes b = intact;
                Set16(b, h.at, id);
                check(b, Where(model, "identifier", h.at, id));
            }
            if (h.id == 0x4110 || h.id == 0x4120) {
                const uint16_t count = Get16(intact, h.at + 6);
                for (uint32_t value : {0u, 1u, count - 1u, count + 1u, 0xFFFFu}) {
                    Bytes b = intact;
                    Set16(b, h.at + 6, static_cast<uint16_t>(value));
                    check(b, Where(model, "count", h.at, value));
                }
            }
        }
        EXPECT_EQ(check.faults, 0u) << check.firstFault;
        EXPECT_GT(check.accepted, 1u);
    }
}

}  // namespace
