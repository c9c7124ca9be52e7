#include "formats/threeds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "formats/chunks.h"

namespace {

constexpr size_t HeaderSize = 6;
constexpr size_t VertexRecordSize = 12;
constexpr size_t FaceRecordSize = 8;
// A sound file nests five deep; more can only come from a crafted chain of
// objects hidden inside each other's face lists.
constexpr int MaxDepth = 32;

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Position in the chunk tree. The walk is flat, as the format is usually
// read: once an object's lists are taken it steps over whatever follows,
// leaving the enclosing chunks as they end. ends[] holds those chunks' ends,
// innermost last, so that no step crosses a chunk's boundary unnoticed.
struct ChunkWalk {
    const uint8_t* buffer;
    size_t pos;
    size_t ends[MaxDepth];
    int depth;
    uint16_t id;   // of the header at pos once Found
    size_t length;
    size_t brokenAt;  // the first header that could not be trusted, if any
};

enum class Seek { Found, Exhausted, Broken };

void MarkBroken(ChunkWalk& w) {
    if (!w.brokenAt) w.brokenAt = w.pos;
}

// The next header at pos, leaving finished chunks, but never the chunk at
// index `floor` of ends[].
Seek NextHeader(ChunkWalk& w, int floor) {
    for (;;) {
        size_t end = w.ends[w.depth - 1];
        if (w.pos == end) {
            if (w.depth - 1 == floor) return Seek::Exhausted;
            --w.depth;
            continue;
        }
        if (end - w.pos >= HeaderSize) {
            w.id = Read16(w.buffer + w.pos);
            w.length = Read32(w.buffer + w.pos + 2);
            // A length below the header would stand still; one beyond the
            // parent would leave it. Either way nothing behind it can be trusted.
            if (w.length >= HeaderSize && w.length <= end - w.pos) return Seek::Found;
        }
        MarkBroken(w);
        return Seek::Broken;
    }
}

Seek Search(ChunkWalk& w, uint16_t id, int floor) {
    for (;;) {
        Seek s = NextHeader(w, floor);
        if (s != Seek::Found || w.id == id) return s;
        w.pos += w.length;
    }
}

// Steps into the chunk found at pos, past its own data of `data` bytes.
bool Enter(ChunkWalk& w, size_t data) {
    if (w.depth == MaxDepth || data > w.length - HeaderSize) {
        MarkBroken(w);
        return false;
    }
    w.ends[w.depth++] = w.pos + w.length;
    w.pos += HeaderSize + data;
    return true;
}

struct MeshListing {
    const uint8_t* vertices;
    uint32_t vertexCount;
    const uint8_t* faces;
    uint32_t faceCount;
    size_t meshStart, meshEnd;  // the mesh chunk, header included
};

enum class WalkResult { Done, Refused };

// Both passes walk here, so they see the same objects. `take` gets each
// complete, checked object in file order and returns false to stop. A
// refusal, or a damaged chunk that ended the walk, is put in plain words.
template <typename Take>
WalkResult WalkMeshes(const uint8_t* buffer, size_t size, std::string& reason, Take take) {
    if (size < 2 || Read16(buffer) != MainChunk) {
        reason = "not a 3DS file";
        return WalkResult::Refused;
    }
    if (size < HeaderSize) {
        reason = "damaged at byte 0: " + std::to_string(size) + " bytes, less than a chunk header";
        return WalkResult::Refused;
    }
    const uint32_t claimed = Read32(buffer + 2);
    if (claimed > size || claimed < HeaderSize) {
        reason = "damaged at byte 2: the main chunk claims " + std::to_string(claimed) + " bytes, the file holds " +
                 std::to_string(size);
        return WalkResult::Refused;
    }
    // Some writers pad their files; what follows the main chunk is not ours.
    size = claimed;
    ChunkWalk w{};
    w.buffer = buffer;
    w.ends[0] = size;
    w.depth = 1;
    w.pos = HeaderSize;
    // Counted on to the end past the limit, so that the refusal can give the
    // totals.
    uint64_t vertexTotal = 0, faceTotal = 0;
    auto done = [&] {
        if (vertexTotal > MaxMeshCount || faceTotal > MaxMeshCount) {
            reason = TooManyForMesh(vertexTotal, faceTotal);
            return WalkResult::Refused;
        }
        if (w.brokenAt) reason = "damaged at byte " + std::to_string(w.brokenAt);
        return WalkResult::Done;
    };
    if (Search(w, EditorChunk, 0) != Seek::Found || !Enter(w, 0)) return done();

    for (;;) {
        if (Search(w, ObjectChunk, 0) != Seek::Found) return done();
        const uint8_t* name = buffer + w.pos + HeaderSize;
        const void* zero = std::memchr(name, 0, w.length - HeaderSize);
        if (!zero) MarkBroken(w);
        if (!zero || !Enter(w, static_cast<const uint8_t*>(zero) - name + 1)) return done();
        int objectLevel = w.depth - 1;

        // Cameras, lights and meshes missing a list are passed over, and the
        // search goes on behind them.
        Seek s = Search(w, MeshChunk, objectLevel);
        if (s == Seek::Exhausted) continue;
        const size_t meshStart = w.pos, meshEnd = w.pos + w.length;
        if (s == Seek::Broken || !Enter(w, 0)) return done();
        int meshLevel = w.depth - 1;

        s = Search(w, VertexChunk, meshLevel);
        if (s == Seek::Exhausted) continue;
        if (s == Seek::Found && w.length < HeaderSize + 2) MarkBroken(w);
        if (s == Seek::Broken || w.length < HeaderSize + 2) return done();
        MeshListing listing;
        listing.meshStart = meshStart;
        listing.meshEnd = meshEnd;
        listing.vertexCount = Read16(buffer + w.pos + HeaderSize);
        listing.vertices = buffer + w.pos + HeaderSize + 2;
        if (!Enter(w, 2 + VertexRecordSize * listing.vertexCount)) return done();

        s = Search(w, FaceChunk, meshLevel);
        if (s == Seek::Exhausted) continue;
        if (s == Seek::Found && w.length < HeaderSize + 2) MarkBroken(w);
        if (s == Seek::Broken || w.length < HeaderSize + 2) return done();
        listing.faceCount = Read16(buffer + w.pos + HeaderSize);
        listing.faces = buffer + w.pos + HeaderSize + 2;
        if (!Enter(w, 2 + FaceRecordSize * listing.faceCount)) return done();

        // Indices are taken unchecked by every reader of the mesh.
        for (uint32_t f = 0; f < listing.faceCount; ++f) {
            const uint8_t* r = listing.faces + FaceRecordSize * f;
            for (int corner = 0; corner < 3; ++corner) {
                const uint16_t index = Read16(r + 2 * corner);
                if (index < listing.vertexCount) continue;
                reason = "a face naming a vertex that does not exist (the face at byte " +
                         std::to_string(r - buffer) + " names vertex " + std::to_string(index) +
                         " of an object with " + std::to_string(listing.vertexCount) + " vertices)";
                return WalkResult::Refused;
            }
        }
        vertexTotal += listing.vertexCount;
        faceTotal += listing.faceCount;
        if (vertexTotal > MaxMeshCount || faceTotal > MaxMeshCount) continue;
        if (!take(listing)) return done();
    }
}

}  // namespace

size_t BytesAfterMainChunk(const uint8_t* buffer, size_t size) {
    if (size < HeaderSize || Read16(buffer) != MainChunk) return 0;
    const uint32_t claimed = Read32(buffer + 2);
    return claimed >= HeaderSize && claimed < size ? size - claimed : 0;
}

namespace {

// The chunks directly inside [from, to): id, start of data and its end.
// Stops at the first header that does not fit.
template <typename Visit>
void EachChunk(const uint8_t* buffer, size_t from, size_t to, Visit visit) {
    size_t at = from;
    while (to - at >= HeaderSize && at < to) {
        const uint16_t id = Read16(buffer + at);
        const uint32_t length = Read32(buffer + at + 2);
        if (length < HeaderSize || length > to - at) return;
        visit(id, at + HeaderSize, at + length);
        at += length;
    }
}

// A zero-ended name at [from, to), and where it ends; empty when none ends there.
std::string NameAt(const uint8_t* buffer, size_t from, size_t to, size_t& after) {
    const void* zero = std::memchr(buffer + from, 0, to - from);
    if (!zero) {
        after = to;
        return {};
    }
    after = static_cast<size_t>(static_cast<const uint8_t*>(zero) - buffer) + 1;
    return std::string(reinterpret_cast<const char*>(buffer + from), after - 1 - from);
}

constexpr uint16_t MaterialChunk = 0xAFFF, MaterialName = 0xA000, DiffuseColour = 0xA020, TextureMap = 0xA200,
                   MapFileName = 0xA300, ColourBytes = 0x0011, ColourFloats = 0x0010, FaceMaterialChunk = 0x4130,
                   MappingChunk = 0x4140;

}  // namespace

ThreeDsLook Read3dsLook(const uint8_t* buffer, size_t size) {
    ThreeDsLook look;
    if (size < HeaderSize || Read16(buffer) != MainChunk || Read32(buffer + 2) > size) return look;
    // The materials, by name, from every editor chunk.
    EachChunk(buffer, HeaderSize, Read32(buffer + 2), [&](uint16_t id, size_t from, size_t to) {
        if (id != EditorChunk) return;
        EachChunk(buffer, from, to, [&](uint16_t mid, size_t mfrom, size_t mto) {
            if (mid != MaterialChunk || look.materials.size() >= MaxModelMaterials) return;
            ThreeDsMaterial m;
            EachChunk(buffer, mfrom, mto, [&](uint16_t part, size_t pfrom, size_t pto) {
                size_t after;
                if (part == MaterialName) m.name = NameAt(buffer, pfrom, pto, after);
                if (part == TextureMap) {
                    EachChunk(buffer, pfrom, pto, [&](uint16_t t, size_t tfrom, size_t tto) {
                        if (t == MapFileName) m.textureName = NameAt(buffer, tfrom, tto, after);
                    });
                }
                if (part == DiffuseColour) {
                    EachChunk(buffer, pfrom, pto, [&](uint16_t c, size_t cfrom, size_t cto) {
                        if (c == ColourBytes && cto - cfrom >= 3)
                            m.baseColour = static_cast<uint32_t>(buffer[cfrom]) << 16 |
                                           static_cast<uint32_t>(buffer[cfrom + 1]) << 8 | buffer[cfrom + 2];
                        if (c == ColourFloats && cto - cfrom >= 12) {
                            uint32_t colour = 0;
                            for (int k = 0; k < 3; ++k) {
                                float f;
                                std::memcpy(&f, buffer + cfrom + 4 * k, 4);
                                const float clamped = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
                                colour = colour << 8 | static_cast<uint32_t>(clamped * 255.0f + 0.5f);
                            }
                            m.baseColour = colour;
                        }
                    });
                }
            });
            look.materials.push_back(std::move(m));
        });
    });
    // The objects the mesh reader takes, in its order: their mapping
    // coordinates and the material of each face by name.
    std::string unused;
    bool anyMapping = false;
    WalkMeshes(buffer, size, unused, [&](const MeshListing& m) {
        const size_t base = look.uvs.size(), faceBase = look.faceMaterials.size();
        look.uvs.resize(base + m.vertexCount, {0.0f, 0.0f});
        look.faceMaterials.resize(faceBase + m.faceCount, 0);
        EachChunk(buffer, m.meshStart + HeaderSize, m.meshEnd, [&](uint16_t id, size_t from, size_t to) {
            if (id == MappingChunk && to - from >= 2) {
                const uint32_t count = std::min<uint32_t>(Read16(buffer + from), m.vertexCount);
                if ((to - from - 2) / 8 < count) return;
                for (uint32_t v = 0; v < count; ++v) {
                    float uv[2];
                    std::memcpy(uv, buffer + from + 2 + 8 * v, 8);
                    look.uvs[base + v] = {std::isfinite(uv[0]) ? uv[0] : 0.0f, std::isfinite(uv[1]) ? uv[1] : 0.0f};
                }
                anyMapping = true;
            }
            if (id == FaceChunk && to - from >= 2) {
                const size_t groups = from + 2 + FaceRecordSize * static_cast<size_t>(Read16(buffer + from));
                if (groups > to) return;
                EachChunk(buffer, groups, to, [&](uint16_t g, size_t gfrom, size_t gto) {
                    if (g != FaceMaterialChunk) return;
                    size_t at;
                    const std::string name = NameAt(buffer, gfrom, gto, at);
                    if (gto - at < 2) return;
                    const uint32_t count = Read16(buffer + at);
                    if ((gto - at - 2) / 2 < count) return;
                    uint16_t slot = 0;
                    for (size_t k = 0; k < look.materials.size(); ++k)
                        if (look.materials[k].name == name) slot = static_cast<uint16_t>(k);
                    for (uint32_t k = 0; k < count; ++k) {
                        const uint16_t face = Read16(buffer + at + 2 + 2 * k);
                        if (face < m.faceCount) look.faceMaterials[faceBase + face] = slot;
                    }
                });
            }
        });
        return true;
    });
    if (!anyMapping || look.materials.empty()) look = {};
    return look;
}

bool Count3ds(const uint8_t* buffer, size_t size, uint32_t& vertices, uint32_t& faces, std::string* reason) {
    vertices = faces = 0;
    uint32_t v = 0, f = 0;
    std::string why;
    WalkResult result = WalkMeshes(buffer, size, why, [&](const MeshListing& m) {
        v += m.vertexCount;
        f += m.faceCount;
        return true;
    });
    if (result != WalkResult::Done || f == 0) {
        if (reason) *reason = why.empty() ? "a 3DS file without a single triangle" : why;
        return false;
    }
    vertices = v;
    faces = f;
    return true;
}

void Fill3ds(const uint8_t* buffer, size_t size, Mesh& mesh) {
    // The reservation bounds every write, whatever the buffer holds.
    const size_t vertexRoom = mesh.vertexCapacity, faceRoom = mesh.faceCapacity;
    uint32_t v = 0, f = 0;
    std::string unused;
    WalkMeshes(buffer, size, unused, [&](const MeshListing& m) {
        if (v + m.vertexCount > vertexRoom || f + m.faceCount > faceRoom) return false;
        for (uint32_t i = 0; i < m.vertexCount; ++i) {
            const uint8_t* r = m.vertices + VertexRecordSize * i;
            Vec3& out = mesh.VertexArray[v + i];
            std::memcpy(&out.x, r, 4);
            std::memcpy(&out.y, r + 4, 4);
            std::memcpy(&out.z, r + 8, 4);
        }
        for (uint32_t i = 0; i < m.faceCount; ++i) {
            const uint8_t* r = m.faces + FaceRecordSize * i;
            mesh.FaceArray[f + i] = Face{Read16(r) + v, Read16(r + 2) + v, Read16(r + 4) + v};
        }
        v += m.vertexCount;
        f += m.faceCount;
        return true;
    });
    ResizeMesh(mesh, v, f);  // within the capacities, so it cannot fail
}
