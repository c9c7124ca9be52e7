#include "formats/threeds.h"

#include <algorithm>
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
        if (s == Seek::Broken || !Enter(w, 0)) return done();
        int meshLevel = w.depth - 1;

        s = Search(w, VertexChunk, meshLevel);
        if (s == Seek::Exhausted) continue;
        if (s == Seek::Found && w.length < HeaderSize + 2) MarkBroken(w);
        if (s == Seek::Broken || w.length < HeaderSize + 2) return done();
        MeshListing listing;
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
    const size_t vertexRoom = mesh.VertexCapacity, faceRoom = mesh.FaceCapacity;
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
