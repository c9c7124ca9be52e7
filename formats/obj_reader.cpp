#include "formats/obj_reader.h"

#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "formats/first_seen.h"
#include "formats/polygon_split.h"
#include "formats/text_numbers.h"

namespace {

using text_numbers::IsBlank;
using text_numbers::IsDigit;
using text_numbers::ReadDecimal;

// One corner of a face: its position, and its texture coordinate or
// NoUv. Indices are the file's, resolved to start at 0.
struct Corner {
    uint32_t position;
    uint32_t uv;
};
constexpr uint32_t NoUv = 0xFFFFFFFFu;

class ObjText {
public:
    ObjText(const char* begin, const char* end) : at_(begin), end_(end) {}

    OwnReading Read(TriangleSet& set, std::string& reason) {
        // About 35 bytes a position and 30 a face in the usual files.
        positions_.reserve(static_cast<size_t>(end_ - at_) / 64);
        if (!Lines()) {
            reason = "an OBJ statement we leave to the library (line " + std::to_string(lineNumber_ + 1) + ")";
            return OwnReading::LeftToLibrary;
        }
        return Finish(set, reason);
    }

    // False at the first statement we leave to the library.
    bool Lines() {
        while (at_ < end_) {
            const char* line = at_;
            const char* stop = static_cast<const char*>(std::memchr(at_, '\n', static_cast<size_t>(end_ - at_)));
            const char* next = stop ? stop + 1 : end_;
            if (!stop) stop = end_;
            while (stop > line && stop[-1] == '\r') --stop;
            at_ = line;
            lineEnd_ = stop;
            if (!Line()) return false;
            at_ = next;
            ++lineNumber_;
        }
        return true;
    }

private:
    bool Line() {
        if (at_ == lineEnd_) return true;
        const char c = *at_;
        // The library reads a statement by its first letter, blanks first
        // or not, and skips some it does not know; we take only these.
        if (c == '#') return true;
        if (c == 's') return true;  // smoothing groups: no part of the mesh
        if (Word("v")) return Position();
        if (Word("vt")) return TextureCoordinate();
        if (Word("vn")) return Normal();
        if (Word("f")) return Face();
        if (Word("o")) return Object();
        if (Word("g")) return Group();
        if (Word("usemtl")) {
            usesMaterials_ = true;
            return true;
        }
        return Blank(c) && OnlyBlanks();
    }
    static bool Blank(char c) { return IsBlank(c); }
    bool OnlyBlanks() {
        while (at_ < lineEnd_ && IsBlank(*at_)) ++at_;
        return at_ == lineEnd_;
    }
    // The statement's word and at least one blank after it.
    bool Word(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(lineEnd_ - at_) <= n || std::memcmp(at_, word, n) != 0 || !IsBlank(at_[n]))
            return false;
        at_ += n;
        return true;
    }
    void SkipBlanks() {
        while (at_ < lineEnd_ && IsBlank(*at_)) ++at_;
    }
    // Blank-separated numbers to the line's end; false for anything else.
    int Numbers(float* out, int most) {
        int count = 0;
        for (SkipBlanks(); at_ < lineEnd_; SkipBlanks()) {
            float value;
            if (count == most || !ReadDecimal(at_, lineEnd_, value)) return -1;
            if (at_ < lineEnd_ && !IsBlank(*at_)) return -1;
            out[count++] = value;
        }
        return count;
    }
    bool Position() {
        float c[6];
        // x y z, or x y z and a colour.
        const int n = Numbers(c, 6);
        if (n != 3 && n != 6) return false;
        positions_.push_back({c[0], c[1], c[2]});
        return positions_.size() <= MostListed;
    }
    bool TextureCoordinate() {
        float c[3];
        const int n = Numbers(c, 3);
        // The library keeps a coordinate that is no number in its own way.
        if ((n != 2 && n != 3) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || (n == 3 && !std::isfinite(c[2])))
            return false;
        uvs_.push_back({c[0], c[1]});
        return uvs_.size() <= MostListed;
    }
    bool Normal() {
        float c[3];
        if (Numbers(c, 3) != 3) return false;
        ++normals_;
        return true;
    }
    // A face index: -?[1-9][0-9]{0,8}, which the library's digit count
    // steps over exactly. Negative ones count back from what is read so far.
    bool Index(size_t count, uint32_t& out) {
        const bool back = at_ < lineEnd_ && *at_ == '-';
        if (back) ++at_;
        if (at_ == lineEnd_ || *at_ < '1' || *at_ > '9') return false;
        uint64_t value = 0;
        int digits = 0;
        while (at_ < lineEnd_ && IsDigit(*at_)) {
            value = value * 10 + static_cast<uint64_t>(*at_++ - '0');
            if (++digits > 9) return false;
        }
        if (back) {
            if (value > count) return false;
            out = static_cast<uint32_t>(count - value);
        } else {
            out = static_cast<uint32_t>(value - 1);
        }
        return true;
    }
    bool Face() {
        // Every corner takes the same form, numbered v 0, v/t 1, v//n 2, v/t/n 3.
        int form = -1;
        const size_t first = corners_.size();
        for (SkipBlanks(); at_ < lineEnd_; SkipBlanks()) {
            Corner corner{0, NoUv};
            uint32_t normal = 0;
            if (!Index(positions_.size(), corner.position)) return false;
            int shape = 0;
            if (at_ < lineEnd_ && *at_ == '/') {
                ++at_;
                if (at_ < lineEnd_ && *at_ == '/') {
                    ++at_;
                    if (!Index(normals_, normal)) return false;
                    shape = 2;
                } else {
                    // Before any coordinate the library reads this number as a normal's.
                    if (uvs_.empty() || !Index(uvs_.size(), corner.uv)) return false;
                    shape = 1;
                    if (at_ < lineEnd_ && *at_ == '/') {
                        ++at_;
                        if (!Index(normals_, normal)) return false;
                        shape = 3;
                    }
                }
            }
            if (at_ < lineEnd_ && !IsBlank(*at_)) return false;
            if (form >= 0 && shape != form) return false;
            form = shape;
            if (shape >= 2) highestNormal_ = std::max<uint64_t>(highestNormal_, uint64_t{normal} + 1);
            if (corner.uv != NoUv) highestUv_ = std::max<uint64_t>(highestUv_, uint64_t{corner.uv} + 1);
            highestPosition_ = std::max<uint64_t>(highestPosition_, uint64_t{corner.position} + 1);
            corners_.push_back(corner);
        }
        const size_t n = corners_.size() - first;
        if (n < 3) return false;
        if (form == 1 || form == 3) anyUv_ = true;
        faceStarts_.push_back(static_cast<uint32_t>(first));
        // More triangles than a mesh holds: the library's count is its to refuse.
        triangles_ += n - 2;
        return triangles_ <= MaxMeshCount && corners_.size() < (1u << 31);
    }
    bool Name(std::string& name) {
        SkipBlanks();
        const char* start = at_;
        while (at_ < lineEnd_ && !IsBlank(*at_)) ++at_;
        name.assign(start, at_);
        return !name.empty() && OnlyBlanks();
    }
    // Each object and group becomes a part of its own in the library's
    // scene, in the order met; only an object named again goes back to an
    // earlier part, and then the faces' order is the library's own.
    bool Object() {
        std::string name;
        if (!Name(name)) return false;
        return names_.insert(name).second && names_.size() <= MostNames;
    }
    bool Group() {
        std::string name;
        if (!Name(name)) return false;
        names_.insert(name);
        return names_.size() <= MostNames;
    }

    OwnReading Finish(TriangleSet& set, std::string& reason) {
        if (faceStarts_.empty()) {
            reason = "no faces";
            return OwnReading::LeftToLibrary;
        }
        if (highestPosition_ > positions_.size() || highestUv_ > uvs_.size() || highestNormal_ > normals_) {
            reason = "a face naming a corner the file does not have";
            return OwnReading::LeftToLibrary;
        }
        // With texture coordinates the look is that of materials we leave to the library.
        if (anyUv_ && usesMaterials_) {
            reason = "materials with texture coordinates";
            return OwnReading::LeftToLibrary;
        }
        set = {};
        set.triangles.reserve(triangles_);
        set.vertices.reserve(positions_.size() + 16);
        if (anyUv_) set.uvs.reserve(positions_.size() + 16);
        // Corners join on the bits of their place and texture coordinate,
        // -0 as 0; the place is kept as the library's placing leaves it.
        FirstSeen<5> first;
        first.Reserve(positions_.size() + 16);
        std::vector<uint32_t> joined;
        std::vector<Vec3> local;
        polygon_split::Triangles pieces;
        std::vector<uint32_t> polygon;
        for (size_t f = 0; f < faceStarts_.size(); ++f) {
            const size_t begin = faceStarts_[f];
            const size_t end = f + 1 < faceStarts_.size() ? faceStarts_[f + 1] : corners_.size();
            joined.clear();
            for (size_t k = begin; k < end; ++k) {
                const Corner& c = corners_[k];
                const Vec3& raw = positions_[c.position];
                const Vec3 p{raw.x + 0.0f, raw.y + 0.0f, raw.z + 0.0f};
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    set = {};
                    reason = "a coordinate that is not a finite number";
                    return OwnReading::Refused;
                }
                const std::array<float, 2> uv = c.uv == NoUv ? std::array<float, 2>{} : uvs_[c.uv];
                const float key[5] = {p.x, p.y, p.z, uv[0] + 0.0f, uv[1] + 0.0f};
                FirstSeen<5>::Key bits;
                std::memcpy(bits.data(), key, sizeof key);
                const uint32_t fresh = static_cast<uint32_t>(set.vertices.size());
                const uint32_t at = first.Find(bits, fresh);
                if (at == fresh) {
                    set.vertices.push_back(p);
                    if (anyUv_) set.uvs.push_back(uv);
                }
                joined.push_back(at);
            }
            const size_t n = end - begin;
            if (n == 3) {
                set.triangles.push_back({joined[0], joined[1], joined[2]});
                continue;
            }
            // The split looks at the places as written, before joining.
            local.clear();
            polygon.clear();
            for (size_t k = begin; k < end; ++k) {
                local.push_back(positions_[corners_[k].position]);
                polygon.push_back(static_cast<uint32_t>(k - begin));
            }
            pieces.clear();
            if (n == 4)
                polygon_split::SplitQuad(local.data(), polygon.data(), pieces);
            else
                polygon_split::CutEars(local.data(), polygon, pieces);
            for (const auto& t : pieces) set.triangles.push_back({joined[t[0]], joined[t[1]], joined[t[2]]});
        }
        if (anyUv_) {
            set.materials.assign(set.triangles.size(), 0);
            MaterialLook plain;
            plain.baseColour = DefaultBaseColour;
            set.looks.push_back(plain);
        }
        return OwnReading::Read;
    }

    // Lists a file may hold past what a mesh can use, and names to keep:
    // beyond these the file is the fenced library's, under its limits.
    static constexpr size_t MostListed = 3 * size_t{MaxMeshCount};
    static constexpr size_t MostNames = 65536;

    // The colour the library gives faces that name no material.
    static constexpr uint32_t DefaultBaseColour = 0x999999;

    const char* at_;
    const char* end_;
    const char* lineEnd_ = nullptr;
    size_t lineNumber_ = 0;
    std::vector<Vec3> positions_;
    std::vector<std::array<float, 2>> uvs_;
    size_t normals_ = 0;
    std::vector<Corner> corners_;
    std::vector<uint32_t> faceStarts_;
    uint64_t triangles_ = 0;
    uint64_t highestPosition_ = 0, highestUv_ = 0, highestNormal_ = 0;
    bool anyUv_ = false;
    bool usesMaterials_ = false;
    std::set<std::string> names_{"defaultobject"};
};

}  // namespace

namespace {

bool ByteOrderMark(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

// The library ends a line at these and reads a backslash as going on.
bool ReadItsOwnWay(const char* text, size_t size) {
    return std::memchr(text, 0, size) || std::memchr(text, '\f', size) || std::memchr(text, '\\', size);
}

}  // namespace

OwnReading ReadObj(const uint8_t* data, size_t size, TriangleSet& set, std::string& reason) {
    try {
        const char* text = reinterpret_cast<const char*>(data);
        if (size < 16 || ByteOrderMark(data, size) || ReadItsOwnWay(text, size)) {
            reason = "too short, a byte-order mark, or characters the library reads its own way";
            return OwnReading::LeftToLibrary;
        }
        return ObjText(text, text + size).Read(set, reason);
    } catch (const std::bad_alloc&) {
        set = {};
        reason = "out of memory";
        return OwnReading::Refused;
    }
}

bool ObjLeftToLibrary(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    if (ByteOrderMark(data, size) || ReadItsOwnWay(text, size)) return true;
    // Only whole lines: the rest of the last one is not known.
    const char* end = text + size;
    while (end > text && end[-1] != '\n') --end;
    try {
        return !ObjText(text, end).Lines();
    } catch (const std::bad_alloc&) {
        return false;
    }
}
