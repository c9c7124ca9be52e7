#include "formats/stl_reader.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "formats/first_seen.h"
#include "formats/text_numbers.h"

namespace {

using text_numbers::IsBlank;
using text_numbers::ReadDecimal;

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The library turns a file that starts like a text's byte-order mark into
// UTF-8 before it reads it, binary or not.
bool StartsLikeByteOrderMark(const uint8_t* d, size_t size) {
    if (size >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) return true;
    if (size >= 2 && ((d[0] == 0xFE && d[1] == 0xFF) || (d[0] == 0xFF && d[1] == 0xFE))) return true;
    return size >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF;
}

// The library's test for a binary file: its size is what the count in
// the header says, in 32-bit arithmetic.
bool LooksBinary(const uint8_t* d, size_t size) {
    return size >= 84 && static_cast<uint32_t>(Le32(d + 80) * 50u + 84u) == static_cast<uint32_t>(size);
}

// Corners join on their coordinates' bits, -0 as 0.
class Corners {
public:
    Corners(TriangleSet& set, size_t faces) : set_(set) {
        set_ = {};
        set_.triangles.reserve(faces);
        // Closed surfaces have about half as many vertices as faces.
        set_.vertices.reserve(faces / 2 + 16);
        first_.Reserve(faces / 2 + 16);
    }
    // A coordinate that is no finite number spoils the whole set, which
    // is then refused once the file is known to be whole.
    void Face(const float (&c)[9]) {
        if (spoilt_) return;
        std::array<uint32_t, 3> face;
        for (int k = 0; k < 3; ++k) {
            const Vec3 v{c[3 * k] + 0.0f, c[3 * k + 1] + 0.0f, c[3 * k + 2] + 0.0f};
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                spoilt_ = true;
                set_ = {};
                return;
            }
            FirstSeen<3>::Key key;
            std::memcpy(key.data(), &v, sizeof v);
            const uint32_t fresh = static_cast<uint32_t>(set_.vertices.size());
            face[k] = first_.Find(key, fresh);
            if (face[k] == fresh) set_.vertices.push_back(v);
        }
        set_.triangles.push_back(face);
    }
    bool Spoilt() const { return spoilt_; }

private:
    TriangleSet& set_;
    bool spoilt_ = false;
    FirstSeen<3> first_;
};

OwnReading Finish(const Corners& corners, std::string& reason) {
    if (!corners.Spoilt()) return OwnReading::Read;
    reason = "a coordinate that is not a finite number";
    return OwnReading::Refused;
}

OwnReading ReadBinary(const uint8_t* data, size_t size, TriangleSet& set, std::string& reason) {
    const uint64_t faces = Le32(data + 80);
    if (84 + 50 * faces != size) {
        reason = "the facet count does not match the file's size";
        return OwnReading::LeftToLibrary;
    }
    if (faces == 0) {
        reason = "no facets";
        return OwnReading::LeftToLibrary;
    }
    if (faces > MaxMeshCount) {
        reason = "more facets than a mesh holds";
        return OwnReading::LeftToLibrary;
    }
    Corners corners(set, faces);
    const uint8_t* facet = data + 84;
    for (uint64_t f = 0; f < faces; ++f, facet += 50) {
        float c[9];
        std::memcpy(c, facet + 12, sizeof c);  // after the facet's normal
        corners.Face(c);
    }
    return Finish(corners, reason);
}

// The text form, one statement a line:
//   solid [name] / facet normal x y z / outer loop / vertex x y z (three) /
//   endloop / endfacet ... endsolid [name]
// and more solids after it. Anything looser is left to the library, which
// has its own ways with it.
class TextStl {
public:
    TextStl(const char* begin, const char* end) : at_(begin), end_(end) {}

    OwnReading Read(TriangleSet& set, std::string& reason) {
        // Text files are about 250 bytes a facet.
        Corners corners(set, static_cast<size_t>(end_ - at_) / 250);
        bool any = false;
        // The first solid opens the file; later ones may follow blank lines.
        while (any ? SkipBlankLines() : at_ < end_) {
            // The library takes the rest of the file as binary when its size says so.
            if (any && LooksBinary(reinterpret_cast<const uint8_t*>(at_), static_cast<size_t>(end_ - at_)))
                return Loose(reason, "a second solid");
            if (!Word("solid") || !SolidName()) return Loose(reason, "solid");
            size_t facets = 0;
            for (;;) {
                if (!NextLine()) return Loose(reason, "no endsolid");
                if (Word("endsolid")) {
                    // Its name is skipped to the line's end, as the library does.
                    while (at_ < end_ && !IsLineEnd(*at_)) ++at_;
                    break;
                }
                float normal[3], c[9];
                if (!Word("facet") || !Blank() || !Word("normal") || !Numbers(normal, 3) || !LineEnd())
                    return Loose(reason, "facet normal");
                if (!NextLine() || !Word("outer") || !Blank() || !Word("loop") || !LineEnd())
                    return Loose(reason, "outer loop");
                for (int k = 0; k < 3; ++k)
                    if (!NextLine() || !Word("vertex") || !Numbers(c + 3 * k, 3) || !LineEnd())
                        return Loose(reason, "vertex");
                if (!NextLine() || !Word("endloop") || !LineEnd()) return Loose(reason, "endloop");
                if (!NextLine() || !Word("endfacet") || !LineEnd()) return Loose(reason, "endfacet");
                ++facets;
                if (++total_ > MaxMeshCount) return Loose(reason, "more facets than a mesh holds");
                corners.Face(c);
            }
            if (facets == 0) return Loose(reason, "an empty solid");
            any = true;
        }
        if (!any) return Loose(reason, "no solid");
        return Finish(corners, reason);
    }

private:
    static bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
    OwnReading Loose(std::string& reason, const char* where) {
        reason = std::string("a text STL in a form we leave to the library (at ") + where + ")";
        return OwnReading::LeftToLibrary;
    }
    // Past the line's end and the blanks that open the next one; false at
    // the end of the file.
    bool NextLine() {
        while (at_ < end_ && *at_ == '\r') ++at_;
        if (at_ == end_ || *at_ != '\n') return false;
        ++at_;
        while (at_ < end_ && IsBlank(*at_)) ++at_;
        return at_ < end_ && !IsLineEnd(*at_);
    }
    // Blank lines and blanks, up to the next word; false at the end.
    bool SkipBlankLines() {
        while (at_ < end_ && (IsBlank(*at_) || IsLineEnd(*at_))) ++at_;
        return at_ < end_;
    }
    // Nothing or one short word after "solid": the library reads any
    // further word on that line as a statement.
    bool SolidName() {
        const char* start = at_;
        if (Blank())
            while (at_ < end_ && !IsBlank(*at_) && !IsLineEnd(*at_)) ++at_;
        if (!LineEnd() || at_ - start > 256) return false;
        return true;
    }
    bool Word(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end_ - at_) < n || std::memcmp(at_, word, n) != 0) return false;
        at_ += n;
        return true;
    }
    bool Blank() {
        if (at_ == end_ || !IsBlank(*at_)) return false;
        while (at_ < end_ && IsBlank(*at_)) ++at_;
        return true;
    }
    bool Numbers(float* out, int count) {
        for (int k = 0; k < count; ++k)
            if (!Blank() || !ReadDecimal(at_, end_, out[k])) return false;
        return true;
    }
    // Blanks, then the line's end or the file's.
    bool LineEnd() {
        while (at_ < end_ && IsBlank(*at_)) ++at_;
        return at_ == end_ || IsLineEnd(*at_);
    }

    const char* at_;
    const char* end_;
    size_t total_ = 0;
};

}  // namespace

OwnReading ReadStl(const uint8_t* data, size_t size, TriangleSet& set, std::string& reason) {
    try {
        if (size < 8 || StartsLikeByteOrderMark(data, size)) {
            reason = "too short, or a byte-order mark";
            return OwnReading::LeftToLibrary;
        }
        if (LooksBinary(data, size)) return ReadBinary(data, size, set, reason);
        const char* text = reinterpret_cast<const char*>(data);
        // The library's text reading stops at these where we would not.
        if (std::memchr(text, 0, size) || std::memchr(text, '\f', size)) {
            reason = "neither binary nor text";
            return OwnReading::LeftToLibrary;
        }
        return TextStl(text, text + size).Read(set, reason);
    } catch (const std::bad_alloc&) {
        set = {};
        reason = "out of memory";
        return OwnReading::Refused;
    }
}
