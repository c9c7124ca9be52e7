#include <charconv>
#include <cmath>
#include <new>
#include <string_view>

#include "formats/asc.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view Header =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
    "Named Object: \"Object01\"\r\n"
    "Tri-mesh, Vertices:  ";
constexpr std::string_view FacesLabel = " Faces:  ";
constexpr std::string_view VertexList = " \r\nVertex list: \r\n";
constexpr std::string_view VertexLabel = "Vertex  ";
constexpr std::string_view XLabel = ":  X:";
constexpr std::string_view YLabel = " Y:";
constexpr std::string_view ZLabel = " Z:";
constexpr std::string_view FaceList = "Face list: \r\n";
constexpr std::string_view FaceLabel = "Face ";
constexpr std::string_view ALabel = ":    A: ";
constexpr std::string_view BLabel = "  B:  ";
constexpr std::string_view CLabel = " C: ";
constexpr std::string_view FaceTail = "  AB:1 BC:1 CA:1  \r\nMaterial:\"r0g0b255a255\"\r\n";

// The longest texts the numbers can give: a 32-bit count or index, and a
// coordinate of the largest float (39 integer digits) with its two leading
// characters, point and six fraction digits.
constexpr size_t MaxIndex = 10;
constexpr size_t MaxCoordinate = 2 + 39 + 1 + 6;
constexpr size_t MaxVertexLine = VertexLabel.size() + MaxIndex + XLabel.size() + YLabel.size() + ZLabel.size() +
                                 3 * MaxCoordinate + LineEnd.size();
constexpr size_t MaxFaceLines = FaceLabel.size() + ALabel.size() + BLabel.size() + CLabel.size() + 4 * MaxIndex +
                                FaceTail.size();
constexpr size_t MaxFrame = Header.size() + 2 * MaxIndex + FacesLabel.size() + VertexList.size() + FaceList.size();

}  // namespace

void FormatUnsigned(uint32_t value, std::string& out) {
    char digits[10];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

bool FormatCoordinate(float value, std::string& out) {
    if (!std::isfinite(value)) return false;
    // -0.0 counts as negative.
    out += ' ';
    out += std::signbit(value) ? '-' : ' ';
    const float magnitude = std::fabs(value);
    const float whole = std::trunc(magnitude);
    // Fixed notation without fraction digits is the exact integer, however
    // large; the zoom has no bound, so neither have the coordinates.
    char digits[48];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(whole), std::chars_format::fixed, 0).ptr;
    out.append(digits, end);
    out += '.';
    // A float's fraction has at most 24 significant bits and each step adds
    // fewer than four, so the double arithmetic below stays exact.
    double fraction = static_cast<double>(magnitude) - static_cast<double>(whole);
    for (int i = 0; i < 6; ++i) {
        fraction *= 10;
        const int digit = static_cast<int>(fraction);
        fraction -= digit;
        out += static_cast<char>('0' + digit);
        if (fraction == 0) break;
    }
    return true;
}

bool AscText(std::span<const Vec3> positions, std::span<const Face> faces, std::string& text) {
    text.clear();
    try {
        // Reserved for the longest text these counts can give, so it is
        // never moved while it grows.
        text.reserve(MaxFrame + MaxVertexLine * positions.size() + MaxFaceLines * faces.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    text += Header;
    FormatUnsigned(static_cast<uint32_t>(positions.size()), text);
    text += FacesLabel;
    FormatUnsigned(static_cast<uint32_t>(faces.size()), text);
    text += VertexList;
    for (size_t i = 0; i < positions.size(); ++i) {
        text += VertexLabel;
        FormatUnsigned(static_cast<uint32_t>(i), text);
        text += XLabel;
        if (!FormatCoordinate(positions[i].x, text)) return false;
        text += YLabel;
        if (!FormatCoordinate(positions[i].y, text)) return false;
        text += ZLabel;
        if (!FormatCoordinate(positions[i].z, text)) return false;
        text += LineEnd;
    }
    text += FaceList;
    for (size_t j = 0; j < faces.size(); ++j) {
        text += FaceLabel;
        FormatUnsigned(static_cast<uint32_t>(j), text);
        text += ALabel;
        FormatUnsigned(faces[j].a, text);
        text += BLabel;
        FormatUnsigned(faces[j].b, text);
        text += CLabel;
        FormatUnsigned(faces[j].c, text);
        text += FaceTail;
    }
    return true;
}

bool WriteAsc(const std::string& path, std::span<const Vec3> positions, std::span<const Face> faces,
              std::string* reason) {
    std::string text;
    if (!AscText(positions, faces, text)) {
        if (reason) {
            *reason = "out of memory";
            for (size_t i = 0; i < positions.size(); ++i)
                if (!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y) || !std::isfinite(positions[i].z)) {
                    *reason = "vertex " + std::to_string(i) + " is not at a finite position";
                    break;
                }
        }
        return false;
    }
    return platform::ReplaceFile(path, text.data(), text.size(), reason);
}
