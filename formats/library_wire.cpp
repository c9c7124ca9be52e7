/*
 * Turns a model or a refusal into a flat run of bytes and back, with numbers in the machine's own
 * order. An answer is a magic and a version, then records that each start with a u32 tag and a u64
 * length, and last an empty End record. The same templates write to a sink that counts, one that
 * fills a buffer and one that streams, so the measured size and the bytes written agree. The
 * decoder builds a fresh model, checks lengths and counts as it reads and references between
 * records once all are in, and touches the caller's model only on success.
 */
#include "formats/library_wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr char Magic[4] = {'Q', 'V', 'L', 'M'};
// Texts from the child are for a message line, not a book.
constexpr uint64_t MaxText = 4096;
// Notes past this many are dropped without making the answer damaged.
constexpr size_t MaxNotes = 64;

// The encoder writes through a sink: one that only counts, so that the
// answer's size is known before a byte of it is placed, and one that fills.
struct Measure {
    uint64_t size = 0;
    void Bytes(const void*, uint64_t n) { size += n; }
};

struct Fill {
    // Moves forward with each piece and checks no bound: the buffer must be as long as Measure
    // found for the same content.
    uint8_t* at;
    void Bytes(const void* data, uint64_t n) {
        // An empty vector may give a null pointer, and the End record passes one; memcpy does not
        // allow null even for zero bytes.
        if (n) std::memcpy(at, data, static_cast<size_t>(n));
        at += n;
    }
};

// One that writes as it goes: small pieces gathered, large ones passed on.
struct Stream {
    static constexpr uint64_t Gather = 1 << 16;
    // Only a reference, so the stream must not outlive the function it was given.
    const std::function<bool(const void*, size_t)>& write;
    std::vector<uint8_t> gathered;
    bool ok = true;
    void Bytes(const void* data, uint64_t n) {
        if (n >= Gather) {
            // What was gathered came earlier in the answer, so it has to go out before the large
            // piece does.
            Flush();
            // After the first failed write ok stays false and write is not called again; the
            // encoder still runs to its end.
            ok = ok && write(data, static_cast<size_t>(n));
            return;
        }
        const auto* p = static_cast<const uint8_t*>(data);
        gathered.insert(gathered.end(), p, p + n);
        // Pieces under 65536 bytes join a buffer that was under 65536 itself, so it holds at most
        // 131070 bytes before it is flushed.
        if (gathered.size() >= Gather) Flush();
    }
    void Flush() {
        if (!gathered.empty()) ok = ok && write(gathered.data(), gathered.size());
        gathered.clear();
    }
};

// Copies the value's raw bytes, so it is for plain types without padding or pointers. The type
// sets the width on the wire: a tag must be cast to 32 bits and a length to 64, as the decoder
// reads them.
template <class Sink, class T>
void Put(Sink& out, const T& value) {
    out.Bytes(&value, sizeof value);
}

template <class Sink>
void PutRecord(Sink& out, WireTag tag, const void* data, uint64_t size) {
    Put(out, static_cast<uint32_t>(tag));
    Put(out, size);
    out.Bytes(data, size);
}

// A record whose payload is a u32 count and count items of itemSize bytes.
template <class Sink>
void PutCounted(Sink& out, WireTag tag, const void* items, uint32_t count, size_t itemSize) {
    Put(out, static_cast<uint32_t>(tag));
    // The length covers the count as well as the items: three vertices of 12 bytes give 4 + 36 =
    // 40, and with the tag and length before it the record takes 52 bytes.
    Put(out, static_cast<uint64_t>(4 + uint64_t{count} * itemSize));
    Put(out, count);
    out.Bytes(items, uint64_t{count} * itemSize);
}

template <class Sink>
void PutHeader(Sink& out) {
    out.Bytes(Magic, 4);
    Put(out, WireVersion);
}

// Cut here because the decoder calls a longer text damaged. The cut goes by bytes and may split a
// UTF-8 character.
template <class Sink>
void PutText(Sink& out, WireTag tag, const std::string& text) {
    PutRecord(out, tag, text.data(), std::min<uint64_t>(text.size(), MaxText));
}

template <class Sink>
void PutModel(Sink& out, const LibraryModel& model) {
    PutHeader(out);
    for (const std::string& note : model.notes) PutText(out, WireTag::Note, note);
    const TriangleSet& set = model.set;
    // Vertices and triangles are written even when empty, since the decoder takes an answer that
    // lacks either record as damaged.
    PutCounted(out, WireTag::Vertices, set.vertices.data(), static_cast<uint32_t>(set.vertices.size()), sizeof(Vec3));
    PutCounted(out, WireTag::Triangles, set.triangles.data(), static_cast<uint32_t>(set.triangles.size()),
               sizeof(uint32_t) * 3);
    if (!model.joinable.empty())
        PutCounted(out, WireTag::Joinable, model.joinable.data(), static_cast<uint32_t>(model.joinable.size()), 1);
    // Without looks, texture coordinates and face materials are left out too; the decoder accepts
    // all three or none.
    if (!set.looks.empty()) {
        PutCounted(out, WireTag::Uvs, set.uvs.data(), static_cast<uint32_t>(set.uvs.size()), 8);
        PutCounted(out, WireTag::FaceMaterials, set.materials.data(), static_cast<uint32_t>(set.materials.size()), 2);
        for (const MaterialLook& m : set.looks) {
            const uint32_t nameLength = static_cast<uint32_t>(std::min<uint64_t>(m.textureName.size(), MaxText));
            const uint32_t texels = m.texels ? static_cast<uint32_t>(m.texels->size()) : 0;
            Put(out, static_cast<uint32_t>(WireTag::Material));
            // Must equal what the lines below write: colour, name length, name, texel count,
            // texels. A name of 8 bytes without texels gives 4 + 4 + 8 + 4 + 0 = 20.
            Put(out, static_cast<uint64_t>(4 + 4 + nameLength + 4 + 4ull * texels));
            Put(out, m.baseColour);
            Put(out, nameLength);
            out.Bytes(m.textureName.data(), nameLength);
            Put(out, texels);
            if (texels) out.Bytes(m.texels->data(), 4ull * texels);
        }
    }
    PutRecord(out, WireTag::End, nullptr, 0);
}

// The reason "bad" makes 35 bytes: 8 of header, 12 + 3 for the refusal and 12 for the end record.
template <class Sink>
void PutRefusal(Sink& out, const std::string& reason) {
    PutHeader(out);
    PutText(out, WireTag::Refusal, reason);
    PutRecord(out, WireTag::End, nullptr, 0);
}

}  // namespace

std::vector<uint8_t> EncodeLibraryModel(const LibraryModel& model) {
    // The first pass only counts, the second writes. Both must see the same model, as Fill relies
    // on the size found here.
    Measure measure;
    PutModel(measure, model);
    std::vector<uint8_t> out(static_cast<size_t>(measure.size));
    Fill fill{out.data()};
    PutModel(fill, model);
    return out;
}

bool WriteLibraryModel(const LibraryModel& model, const std::function<bool(const void*, size_t)>& write) {
    Stream stream{write, {}, true};
    PutModel(stream, model);
    // Without this the tail still gathered, End record included, would not be written. It has to
    // come before ok is read, as this write can fail too.
    stream.Flush();
    return stream.ok;
}

std::vector<uint8_t> EncodeLibraryRefusal(const std::string& reason) {
    Measure measure;
    PutRefusal(measure, reason);
    std::vector<uint8_t> out(static_cast<size_t>(measure.size));
    Fill fill{out.data()};
    PutRefusal(fill, reason);
    return out;
}

namespace {

// at stays at or below size, so size - at cannot wrap around. A Take that fails moves nothing.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    template <class T>
    bool Take(T& value) {
        if (size - at < sizeof value) return false;
        // Records start at whatever offset the texts before them leave, so values are copied out
        // rather than read in place, where they might be misaligned.
        std::memcpy(&value, data + at, sizeof value);
        at += sizeof value;
        return true;
    }
};

// Texts go into messages: anything but printable ASCII and UTF-8's upper
// bytes becomes '?'.
std::string CleanText(const uint8_t* p, uint64_t size) {
    std::string text(reinterpret_cast<const char*>(p), static_cast<size_t>(size));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// The u32 count at the head of a payload of count items of itemSize bytes.
bool CountOf(const uint8_t* payload, uint64_t length, size_t itemSize, uint32_t& count) {
    if (length < 4) return false;
    std::memcpy(&count, payload, 4);
    // Divides instead of multiplying, so that no count can overflow the test. A length of 40 with
    // items of 12 bytes fits a count of 3; a length of 41 leaves a remainder and fits none.
    return (length - 4) / itemSize == count && (length - 4) % itemSize == 0;
}

}  // namespace

// Only Ok changes model. Damaged and Refused both set reason; Ok leaves it as it was.
WireStatus DecodeLibraryModel(const uint8_t* data, size_t size, LibraryModel& model, std::string& reason) {
    auto damaged = [&](const std::string& what) {
        reason = "the mesh library's answer is damaged (" + what + ")";
        return WireStatus::Damaged;
    };
    Reader in{data, size};
    char magic[4];
    uint32_t version = 0;
    if (!in.Take(magic) || std::memcmp(magic, Magic, 4) != 0 || !in.Take(version)) return damaged("no header");
    if (version != WireVersion) return damaged("version " + std::to_string(version));
    LibraryModel fresh;
    constexpr uint32_t Tags = 9;
    // Indexed by tag, so Tags must stay above the largest value in WireTag. A tag added there
    // without raising it would escape the check for repeats.
    bool seen[Tags] = {};
    bool ended = false;
    std::string refusal;
    while (!ended) {
        uint32_t tag = 0;
        uint64_t length = 0;
        if (!in.Take(tag) || !in.Take(length)) return damaged("cut short");
        // Compared with what is left, not added to the position, so a huge length cannot wrap past
        // the test.
        if (length > size - in.at) return damaged("a record runs past the end");
        const uint8_t* payload = data + in.at;
        // Moves past the whole record before its payload is read, which is what lets an unknown
        // record be skipped.
        in.at += static_cast<size_t>(length);
        // Notes and materials may repeat. A second record of another known kind would overwrite
        // the first, so it counts as damage.
        if (tag < Tags && tag != static_cast<uint32_t>(WireTag::Note) && tag != static_cast<uint32_t>(WireTag::Material)) {
            if (seen[tag]) return damaged("record " + std::to_string(tag) + " twice");
            seen[tag] = true;
        }
        uint32_t count = 0;
        switch (static_cast<WireTag>(tag)) {
            case WireTag::End:
                if (length != 0) return damaged("end record with a payload");
                ended = true;
                break;
            case WireTag::Refusal:
                if (length > MaxText) return damaged("reason too long");
                refusal = CleanText(payload, length);
                break;
            case WireTag::Note:
                if (length > MaxText) return damaged("note too long");
                if (fresh.notes.size() < MaxNotes) fresh.notes.push_back(CleanText(payload, length));
                break;
            case WireTag::Vertices:
                // The 12 here is the size of a Vec3, which the encoder takes from sizeof; the two
                // must agree.
                if (!CountOf(payload, length, 12, count)) return damaged("vertex count does not match");
                fresh.set.vertices.resize(count);
                if (count) std::memcpy(fresh.set.vertices.data(), payload + 4, 12ull * count);
                for (uint32_t v = 0; v < count; ++v) {
                    const Vec3& p = fresh.set.vertices[v];
                    // Infinities are refused along with NaN, under the same message.
                    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                        return damaged("vertex " + std::to_string(v) + " is not a number");
                }
                break;
            case WireTag::Triangles:
                if (!CountOf(payload, length, 12, count)) return damaged("triangle count does not match");
                fresh.set.triangles.resize(count);
                if (count) std::memcpy(fresh.set.triangles.data(), payload + 4, 12ull * count);
                break;
            case WireTag::Joinable:
                if (!CountOf(payload, length, 1, count)) return damaged("joinable count does not match");
                fresh.joinable.assign(payload + 4, payload + 4 + count);
                // Strictly 0 or 1, because the caller looks for the value 1 and then reads each
                // flag as a bool.
                for (uint8_t& j : fresh.joinable)
                    if (j > 1) return damaged("joinable flag " + std::to_string(j));
                break;
            case WireTag::Uvs:
                if (!CountOf(payload, length, 8, count)) return damaged("texture coordinate count does not match");
                fresh.set.uvs.resize(count);
                if (count) std::memcpy(fresh.set.uvs.data(), payload + 4, 8ull * count);
                break;
            case WireTag::FaceMaterials:
                if (!CountOf(payload, length, 2, count)) return damaged("material count does not match");
                fresh.set.materials.resize(count);
                if (count) std::memcpy(fresh.set.materials.data(), payload + 4, 2ull * count);
                break;
            case WireTag::Material: {
                if (fresh.set.looks.size() >= MaxModelMaterials) return damaged("too many materials");
                // A reader over this payload alone, so a wrong length inside the material cannot
                // reach into the next record.
                Reader m{payload, static_cast<size_t>(length)};
                MaterialLook look;
                uint32_t nameLength = 0, texels = 0;
                // The order matters: nameLength is tested only after it was read, and against what
                // is left only then, before the name is touched.
                if (!m.Take(look.baseColour) || !m.Take(nameLength) || nameLength > MaxText ||
                    nameLength > m.size - m.at)
                    return damaged("a material cut short");
                look.textureName = CleanText(payload + m.at, nameLength);
                m.at += nameLength;
                // A texture is absent or has exactly MapTexelCount texels, and they must fill the
                // rest of the payload, so stray bytes behind them are damage as well.
                if (!m.Take(texels) || (texels != 0 && texels != MapTexelCount) || m.size - m.at != 4ull * texels)
                    return damaged("a material's texels do not match");
                if (texels) {
                    std::vector<uint32_t> pixels(texels);
                    std::memcpy(pixels.data(), payload + m.at, 4ull * texels);
                    look.texels = std::make_shared<const std::vector<uint32_t>>(std::move(pixels));
                }
                // Keeps the low 24 bits: 0xFF336699 becomes 0x00336699.
                look.baseColour &= 0x00FFFFFF;
                fresh.set.looks.push_back(std::move(look));
                break;
            }
            default: break;  // a field of a later form
        }
    }
    if (in.at != size) return damaged("bytes after the end");
    // Looked at only after the whole answer proved well formed. A refusal wins over any mesh sent
    // along with it.
    if (seen[static_cast<uint32_t>(WireTag::Refusal)]) {
        reason = refusal.empty() ? "not a file the mesh library can read" : refusal;
        return WireStatus::Refused;
    }
    // The records must be there, but their counts may be zero.
    if (!seen[static_cast<uint32_t>(WireTag::Vertices)] || !seen[static_cast<uint32_t>(WireTag::Triangles)])
        return damaged("no mesh");
    const size_t vertices = fresh.set.vertices.size();
    // No flags means that no vertex may be joined. Flags that were sent must number one per
    // vertex.
    if (!seen[static_cast<uint32_t>(WireTag::Joinable)]) fresh.joinable.assign(vertices, 0);
    if (fresh.joinable.size() != vertices) return damaged("joinable flags for another vertex count");
    // Waits until all records are in, since triangles may come before the vertices they name.
    // Later code can then index vertices without a check of its own.
    for (size_t t = 0; t < fresh.set.triangles.size(); ++t)
        for (uint32_t index : fresh.set.triangles[t])
            if (index >= vertices) return damaged("triangle " + std::to_string(t) + " names vertex " + std::to_string(index));
    // A look comes whole or not at all.
    TriangleSet& set = fresh.set;
    // Texture coordinates go one to a vertex, materials one to a triangle: 4 vertices and 2
    // triangles need 4 coordinates, 2 material numbers and at least one look. Each material number
    // must name a look that was sent.
    if (!set.looks.empty() || !set.uvs.empty() || !set.materials.empty()) {
        if (set.looks.empty() || set.uvs.size() != vertices || set.materials.size() != set.triangles.size())
            return damaged("a look without all of its parts");
        for (size_t t = 0; t < set.materials.size(); ++t)
            if (set.materials[t] >= set.looks.size())
                return damaged("triangle " + std::to_string(t) + " names material " + std::to_string(set.materials[t]));
    }
    model = std::move(fresh);
    return WireStatus::Ok;
}
