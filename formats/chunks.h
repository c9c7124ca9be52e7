// The chunks of 3D Studio files that this program reads and writes, and
// little-endian records and chunks built in memory: a chunk's length is
// patched in when its last sub-chunk has been added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

constexpr uint16_t MainChunk = 0x4D4D;
constexpr uint16_t EditorChunk = 0x3D3D;
constexpr uint16_t ObjectChunk = 0x4000;
constexpr uint16_t MeshChunk = 0x4100;
constexpr uint16_t VertexChunk = 0x4110;
constexpr uint16_t FaceChunk = 0x4120;

inline void Append16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void AppendFloat(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Append32(out, v);
}

// Writes a header with an empty length; returns where it stands.
inline size_t BeginChunk(std::vector<uint8_t>& out, uint16_t id) {
    size_t at = out.size();
    Append16(out, id);
    Append32(out, 0);
    return at;
}

// The length counts the header and everything appended since.
inline void EndChunk(std::vector<uint8_t>& out, size_t at) {
    uint32_t length = static_cast<uint32_t>(out.size() - at);
    for (int i = 0; i < 4; ++i) out[at + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
}
