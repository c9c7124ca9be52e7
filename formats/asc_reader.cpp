#include <algorithm>
#include <cmath>
#include <string_view>

#include "formats/asc.h"

namespace {

constexpr size_t None = static_cast<size_t>(-1);
constexpr uint32_t MaxCount = 65535;
// Fraction digits beyond these end the number.
constexpr int MaxFractionDigits = 7;

// Every search stops at the end of the text: nothing here is bounded by the
// layout, which the reader does not check.
struct Text {
    std::string_view bytes;

    bool digit(size_t at) const { return at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; }

    size_t find(std::string_view what, size_t from) const {
        if (from >= bytes.size()) return None;
        size_t at = bytes.find(what, from);
        return at == std::string_view::npos ? None : at;
    }

    size_t nextDigit(size_t from) const {
        for (size_t at = from; at < bytes.size(); ++at)
            if (digit(at)) return at;
        return None;
    }

    // The first character a coordinate can begin with.
    size_t nextNumberStart(size_t from) const {
        if (from >= bytes.size()) return None;
        size_t at = bytes.find_first_of("-.0123456789", from);
        return at == std::string_view::npos ? None : at;
    }
};

// The run of digits at the next digit from `from`. Values past the 16-bit
// range are all refused by the callers, so the value saturates there
// instead of wrapping round into a plausible index.
bool UnsignedFrom(const Text& t, size_t from, uint32_t& value, size_t& last) {
    size_t at = t.nextDigit(from);
    if (at == None) return false;
    value = 0;
    for (; t.digit(at); ++at) value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(t.bytes[at] - '0'), MaxCount + 1);
    last = at - 1;
    return true;
}

// A coordinate: optional minus, digits, optional point and up to seven
// fraction digits.
float DecimalAt(const Text& t, size_t at) {
    bool negative = false;
    if (at < t.bytes.size() && t.bytes[at] == '-') {
        negative = true;
        ++at;
    }
    double whole = 0;
    for (; t.digit(at); ++at) whole = whole * 10 + (t.bytes[at] - '0');
    double fraction = 0;
    if (at < t.bytes.size() && t.bytes[at] == '.') {
        ++at;
        double weight = 1;
        for (int k = 0; k < MaxFractionDigits && t.digit(at); ++k, ++at) {
            weight *= 10;
            fraction += (t.bytes[at] - '0') / weight;
        }
    }
    double value = whole + fraction;
    return static_cast<float>(negative ? -value : value);
}

struct Counts {
    uint32_t vertices = 0, faces = 0;
    size_t facesLast = 0;  // the face count's last digit
};

bool ReadCounts(const Text& t, Counts& c) {
    // "Vert" without "ices" may stand before, as in a word like Vertical.
    size_t p = t.find("Vert", 0);
    while (p != None && t.bytes.substr(p + 4, 4) != "ices") p = t.find("Vert", p + 4);
    if (p == None) return false;
    size_t last = 0;
    if (!UnsignedFrom(t, p + 8, c.vertices, last)) return false;
    size_t q = t.find("Face", last + 1);
    if (q == None || !UnsignedFrom(t, q + 4, c.faces, c.facesLast)) return false;
    return c.vertices > 0 && c.vertices <= MaxCount && c.faces > 0 && c.faces <= MaxCount;
}

Text View(const uint8_t* buffer, size_t size) { return Text{std::string_view(reinterpret_cast<const char*>(buffer), size)}; }

}  // namespace

bool CountAsc(const uint8_t* buffer, size_t size, uint32_t& vertices, uint32_t& faces) {
    vertices = faces = 0;
    Counts c;
    if (!ReadCounts(View(buffer, size), c)) return false;
    vertices = c.vertices;
    faces = c.faces;
    return true;
}

bool FillAsc(const uint8_t* buffer, size_t size, Mesh& mesh) {
    const Text t = View(buffer, size);
    Counts c;
    if (!ReadCounts(t, c)) return false;
    // The reservation bounds every write, whatever the text holds.
    if (c.vertices > mesh.VertexCapacity || c.faces > mesh.FaceCapacity) return false;

    size_t p = t.find("Vert", c.facesLast + 1);  // the vertex list's heading
    if (p == None) return false;
    for (uint32_t i = 0; i < c.vertices; ++i) {
        p = t.find("Vert", p + 1);
        if (p == None) return false;
        float* axes[3] = {&mesh.VertexArray[i].x, &mesh.VertexArray[i].y, &mesh.VertexArray[i].z};
        const char* letters[3] = {"X", "Y", "Z"};
        for (int axis = 0; axis < 3; ++axis) {
            size_t label = t.find(letters[axis], p + 1);
            if (label == None) return false;
            p = t.nextNumberStart(label + 1);
            if (p == None) return false;
            *axes[axis] = DecimalAt(t, p);
            // An integer part of hundreds of digits overflows to infinity.
            if (!std::isfinite(*axes[axis])) return false;
        }
    }

    p = t.find("Face", p + 1);  // the face list's heading
    if (p == None) return false;
    for (uint32_t j = 0; j < c.faces; ++j) {
        p = t.find("Face", p + 1);
        if (p == None) return false;
        // Past the face's own number.
        p = t.nextDigit(p + 1);
        if (p == None) return false;
        while (t.digit(p)) ++p;
        uint16_t* slots[3] = {&mesh.FaceArray[j].a, &mesh.FaceArray[j].b, &mesh.FaceArray[j].c};
        for (uint16_t* slot : slots) {
            uint32_t index = 0;
            size_t last = 0;
            if (!UnsignedFrom(t, p + 1, index, last) || index >= c.vertices) return false;
            *slot = static_cast<uint16_t>(index);
            p = last + 2;
        }
    }
    return ResizeMesh(mesh, c.vertices, c.faces);  // within the capacities, so it cannot fail
}
