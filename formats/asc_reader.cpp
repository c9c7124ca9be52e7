#include <algorithm>
#include <cmath>
#include <string_view>

#include "formats/asc.h"

namespace {

constexpr size_t None = static_cast<size_t>(-1);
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

// The run of digits at the next digit from `from`. Values past the mesh's
// limit are all refused by the callers, so the value saturates there
// instead of wrapping round into a plausible index.
struct Unsigned {
    uint32_t value = 0;
    size_t first = None, last = None;
};

bool UnsignedFrom(const Text& t, size_t from, Unsigned& n) {
    size_t at = t.nextDigit(from);
    if (at == None) return false;
    n.first = at;
    n.value = 0;
    for (; t.digit(at); ++at)
        n.value = std::min<uint32_t>(n.value * 10 + static_cast<uint32_t>(t.bytes[at] - '0'), MaxMeshCount + 1);
    n.last = at - 1;
    return true;
}

std::string_view Digits(const Text& t, const Unsigned& n) { return t.bytes.substr(n.first, n.last + 1 - n.first); }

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

bool Refuse(std::string* reason, std::string why) {
    if (reason) *reason = std::move(why);
    return false;
}

std::string At(size_t position) { return "damaged at byte " + std::to_string(position) + ": "; }

struct Counts {
    Unsigned vertices, faces;
};

bool ReadCounts(const Text& t, Counts& c, std::string* reason) {
    const char* const NotAnObject = "not a 3DS or ASC object (no vertex and face counts)";
    // "Vert" without "ices" may stand before, as in a word like Vertical.
    size_t p = t.find("Vert", 0);
    while (p != None && t.bytes.substr(p + 4, 4) != "ices") p = t.find("Vert", p + 4);
    if (p == None || !UnsignedFrom(t, p + 8, c.vertices)) return Refuse(reason, NotAnObject);
    size_t q = t.find("Face", c.vertices.last + 1);
    if (q == None || !UnsignedFrom(t, q + 4, c.faces)) return Refuse(reason, NotAnObject);
    if (c.vertices.value > MaxMeshCount || c.faces.value > MaxMeshCount)
        return Refuse(reason, "more than 16,777,215 vertices or faces (" + std::string(Digits(t, c.vertices)) +
                                  " vertices, " + std::string(Digits(t, c.faces)) + " faces)");
    if (c.vertices.value == 0 || c.faces.value == 0)
        return Refuse(reason, "an ASC object without vertices or faces (" + std::to_string(c.vertices.value) +
                                  " vertices, " + std::to_string(c.faces.value) + " faces)");
    return true;
}

Text View(const uint8_t* buffer, size_t size) { return Text{std::string_view(reinterpret_cast<const char*>(buffer), size)}; }

}  // namespace

bool CountAsc(const uint8_t* buffer, size_t size, uint32_t& vertices, uint32_t& faces, std::string* reason) {
    vertices = faces = 0;
    Counts c;
    if (!ReadCounts(View(buffer, size), c, reason)) return false;
    vertices = c.vertices.value;
    faces = c.faces.value;
    return true;
}

bool FillAsc(const uint8_t* buffer, size_t size, Mesh& mesh, std::string* reason) {
    const Text t = View(buffer, size);
    Counts c;
    if (!ReadCounts(t, c, reason)) return false;
    const uint32_t vertices = c.vertices.value, faces = c.faces.value;
    // The reservation bounds every write, whatever the text holds.
    if (vertices > mesh.vertexCapacity || faces > mesh.faceCapacity) return Refuse(reason, "no room for the mesh");

    size_t p = t.find("Vert", c.faces.last + 1);  // the vertex list's heading
    if (p == None) return Refuse(reason, At(size) + "no vertex list");
    for (uint32_t i = 0; i < vertices; ++i) {
        const std::string vertex = "vertex " + std::to_string(i);
        p = t.find("Vert", p + 1);
        if (p == None) return Refuse(reason, At(size) + "no line for " + vertex);
        float* axes[3] = {&mesh.VertexArray[i].x, &mesh.VertexArray[i].y, &mesh.VertexArray[i].z};
        const char* letters[3] = {"X", "Y", "Z"};
        for (int axis = 0; axis < 3; ++axis) {
            size_t label = t.find(letters[axis], p + 1);
            if (label == None) return Refuse(reason, At(size) + "no " + letters[axis] + " for " + vertex);
            p = t.nextNumberStart(label + 1);
            if (p == None) return Refuse(reason, At(size) + "no number after " + letters[axis] + " of " + vertex);
            *axes[axis] = DecimalAt(t, p);
            // An integer part of hundreds of digits overflows to infinity.
            if (!std::isfinite(*axes[axis]))
                return Refuse(reason, At(p) + "the " + letters[axis] + " of " + vertex + " is too large");
        }
    }

    p = t.find("Face", p + 1);  // the face list's heading
    if (p == None) return Refuse(reason, At(size) + "no face list");
    for (uint32_t j = 0; j < faces; ++j) {
        const std::string face = "face " + std::to_string(j);
        p = t.find("Face", p + 1);
        if (p != None) p = t.nextDigit(p + 1);
        if (p == None) return Refuse(reason, At(size) + "no line for " + face);
        while (t.digit(p)) ++p;  // past the face's own number
        uint32_t* slots[3] = {&mesh.FaceArray[j].a, &mesh.FaceArray[j].b, &mesh.FaceArray[j].c};
        const char* letters[3] = {"A", "B", "C"};
        for (int k = 0; k < 3; ++k) {
            Unsigned index;
            if (!UnsignedFrom(t, p + 1, index)) return Refuse(reason, At(size) + "no " + letters[k] + " for " + face);
            if (index.value >= vertices)
                return Refuse(reason, "a face naming a vertex that does not exist (" + face + " names vertex " +
                                          std::string(Digits(t, index)) + " of " + std::to_string(vertices) + ")");
            *slots[k] = index.value;
            p = index.last + 2;
        }
    }
    return ResizeMesh(mesh, vertices, faces);  // within the capacities, so it cannot fail
}
